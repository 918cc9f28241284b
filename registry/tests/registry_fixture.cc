#include "registry_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <utility>

namespace registry_tests {
namespace {

constexpr char kTestsKey[] = "SOFTWARE\\winreg-tests";
// Longer than any name a case makes.
constexpr DWORD kNameBufferChars = 32768;

// The running case's name; it has no backslash, so it is one key name.
std::string CaseName() {
  const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

std::vector<std::string> EnumeratedNames(HKEY key, bool values) {
  std::vector<std::string> names;
  std::vector<char> name(kNameBufferChars);
  for (DWORD index = 0;; ++index) {
    DWORD chars = kNameBufferChars;
    const LONG result =
        values ? RegEnumValueA(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr)
               : RegEnumKeyExA(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(result, ERROR_SUCCESS) << "enumerating at index " << index;
    if (result != ERROR_SUCCESS) break;
    names.emplace_back(name.data(), chars);
  }
  return names;
}

}  // namespace

KeyHandle::~KeyHandle() {
  if (key_ != nullptr) RegCloseKey(key_);
}

KeyHandle &KeyHandle::operator=(KeyHandle &&other) noexcept {
  if (this != &other) {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = other.release();
  }
  return *this;
}

HKEY *KeyHandle::out() {
  if (key_ != nullptr) RegCloseKey(key_);
  key_ = nullptr;
  return &key_;
}

HKEY KeyHandle::release() {
  HKEY key = key_;
  key_ = nullptr;
  return key;
}

Sandbox::Sandbox() : path_(std::string(kTestsKey) + "\\" + CaseName()) {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, path_.c_str());  // left behind by a run that was killed
  DWORD disposition = 0;
  const LONG result = CreateKey(HKEY_LOCAL_MACHINE, path_.c_str(), &base_, &disposition);
  if (result != ERROR_SUCCESS || disposition != REG_CREATED_NEW_KEY) {
    throw std::runtime_error("cannot make the case's key " + path_ + ": " + std::to_string(result));
  }
}

Sandbox::~Sandbox() {
  base_.out();
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, path_.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTestsKey);  // refused while other cases use it
}

LONG CreateKey(HKEY parent, const char *path, KeyHandle *key, DWORD *disposition) {
  return RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                         key->out(), disposition);
}

LONG OpenKey(HKEY parent, const char *path, REGSAM access, KeyHandle *key) {
  return RegOpenKeyExA(parent, path, 0, access, key->out());
}

bool KeyExists(HKEY parent, const char *path) {
  KeyHandle key;
  return OpenKey(parent, path, KEY_READ, &key) == ERROR_SUCCESS;
}

LONG CreateKeys(HKEY parent, const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    KeyHandle key;
    const LONG result = CreateKey(parent, path.c_str(), &key);
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

LONG SetValues(HKEY key, const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    const LONG result = SetValue(key, name.c_str(), REG_SZ, name);
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

LONG SetValue(HKEY key, const char *name, DWORD type, const std::string &data) {
  // Wine, like Windows NT, takes a NUL just past a string's given size as part
  // of it; a byte that is not NUL there keeps the data exactly as given.
  const std::string followed = data + 'X';
  return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE *>(followed.data()),
                        static_cast<DWORD>(data.size()));
}

StoredValue QueryValue(HKEY key, const char *name) {
  StoredValue value;
  DWORD size = 0;
  value.result = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
  if (value.result != ERROR_SUCCESS) return value;
  std::string data(size, '\0');
  value.result = RegQueryValueExA(key, name, nullptr, &value.type,
                                  reinterpret_cast<BYTE *>(data.data()), &size);
  data.resize(size);
  value.data = std::move(data);
  return value;
}

std::vector<std::string> SubkeyNames(HKEY key) { return EnumeratedNames(key, false); }

std::vector<std::string> ValueNames(HKEY key) { return EnumeratedNames(key, true); }

std::string DescribeTree(HKEY key) {
  std::string description;
  for (const std::string &name : ValueNames(key)) {
    const StoredValue value = QueryValue(key, name.c_str());
    description += "  " + name + " " + std::to_string(value.type) + " " +
                   std::to_string(value.data.size()) + " " + value.data + "\n";
  }
  for (const std::string &name : SubkeyNames(key)) {
    KeyHandle subkey;
    if (OpenKey(key, name.c_str(), KEY_READ, &subkey) != ERROR_SUCCESS) {
      description += name + " (does not open)\n";
      continue;
    }
    description += name + "\n";
    std::istringstream below(DescribeTree(subkey.get()));
    for (std::string line; std::getline(below, line);) description += name + "\\" + line + "\n";
  }
  return description;
}

LONG CreateChain(HKEY parent, const std::string &name, size_t levels) {
  KeyHandle key;
  LONG result = CreateKey(parent, name.c_str(), &key);
  for (size_t level = 1; result == ERROR_SUCCESS; ++level) {
    result = SetValue(key.get(), "level", REG_SZ, std::to_string(level));
    if (result != ERROR_SUCCESS || level == levels) break;
    KeyHandle below;
    result = CreateKey(key.get(), name.c_str(), &below);
    key = std::move(below);
  }
  return result;
}

std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace registry_tests
