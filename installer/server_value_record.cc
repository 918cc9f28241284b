#include "server_value_record.h"

#include <cwchar>
#include <vector>

#include "config_key.h"
#include "wide_text.h"

namespace {

const std::wstring &KeyPath() {
  static const std::wstring path = WideFromUtf8(kConfigKeyPath);
  return path;
}

const std::wstring &ValueName() {
  static const std::wstring name = WideFromUtf8(kServerValueName);
  return name;
}

// The product's key, closed when it goes out of scope.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey &) = delete;
  OpenKey &operator=(const OpenKey &) = delete;
  ~OpenKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  LONG Open(REGSAM access) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, access, &key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

const wchar_t kDigits[] = L"0123456789abcdef";

std::wstring Hex(const std::vector<BYTE> &bytes) {
  std::wstring hex;
  for (const BYTE byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

bool FromHex(const std::wstring &hex, std::vector<BYTE> &bytes) {
  if (hex.size() % 2 != 0) return false;
  for (size_t at = 0; at < hex.size(); at += 2) {
    const wchar_t *high = std::wcschr(kDigits, hex[at]);
    const wchar_t *low = std::wcschr(kDigits, hex[at + 1]);
    if (high == nullptr || low == nullptr || *high == L'\0' || *low == L'\0') return false;
    bytes.push_back(static_cast<BYTE>((high - kDigits) << 4 | (low - kDigits)));
  }
  return true;
}

// The value's type and bytes, whatever its size.
LONG ReadValue(HKEY key, DWORD &type, std::vector<BYTE> &bytes) {
  for (;;) {
    DWORD size = static_cast<DWORD>(bytes.size());
    const LONG result = RegQueryValueExW(key, ValueName().c_str(), nullptr, &type,
                                         bytes.empty() ? nullptr : bytes.data(), &size);
    if (result == ERROR_SUCCESS && (!bytes.empty() || size == 0)) {
      bytes.resize(size);
      return ERROR_SUCCESS;
    }
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) return result;
    bytes.resize(size);  // the size it needs; the value may grow meanwhile
  }
}

LONG DeleteValue() {
  OpenKey key;
  LONG result = key.Open(KEY_SET_VALUE);
  if (result == ERROR_SUCCESS) result = RegDeleteValueW(key.get(), ValueName().c_str());
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

LONG SetValue(DWORD type, const std::vector<BYTE> &bytes) {
  HKEY created = nullptr;
  LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &created, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExW(created, ValueName().c_str(), 0, type, bytes.data(),
                          static_cast<DWORD>(bytes.size()));
  RegCloseKey(created);
  return result;
}

// The key's path and those above it, from the top (SOFTWARE) down.
std::vector<std::wstring> KeyAndAbove() {
  std::vector<std::wstring> paths;
  for (auto end = KeyPath().find(L'\\'); end != std::wstring::npos;
       end = KeyPath().find(L'\\', end + 1))
    paths.push_back(KeyPath().substr(0, end));
  paths.push_back(KeyPath());
  return paths;
}

bool KeyExists(const std::wstring &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// How many of the key's path and those above it exist, from the top.
size_t ExistingLevels() {
  size_t levels = 0;
  for (const std::wstring &path : KeyAndAbove()) {
    if (!KeyExists(path)) break;
    ++levels;
  }
  return levels;
}

// Deletes the key at `path` if it holds no value and no key.
LONG DeleteIfEmpty(const std::wstring &path) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) return result;
  DWORD keys = 0;
  DWORD values = 0;
  result = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || keys != 0 || values != 0) return result;
  result = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

// Deletes the key, and the keys above it made since (the first `levels`
// existed), as long as nothing else is in them.
LONG DeleteKey(size_t levels) {
  LONG result = RegDeleteKeyW(HKEY_LOCAL_MACHINE, KeyPath().c_str());
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return result;
  const std::vector<std::wstring> paths = KeyAndAbove();
  for (size_t at = paths.size() - 1; at-- > levels;) {
    result = DeleteIfEmpty(paths[at]);
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

// The levels that existed, from an "absent:LEVELS" record; false if it is not one.
bool AbsentLevels(const std::wstring &record, size_t &levels) {
  const std::wstring prefix = L"absent:";
  if (record.compare(0, prefix.size(), prefix) != 0 || record.size() != prefix.size() + 1)
    return false;
  const wchar_t digit = record.back();
  if (digit < L'0' || digit > L'9') return false;
  levels = static_cast<size_t>(digit - L'0');
  return levels < KeyAndAbove().size();
}

}  // namespace

LONG RecordServerValue(std::wstring &record) {
  OpenKey key;
  LONG result = key.Open(KEY_QUERY_VALUE);
  if (result == ERROR_FILE_NOT_FOUND) {
    record = L"absent:" + std::to_wstring(ExistingLevels());
    return ERROR_SUCCESS;
  }
  if (result != ERROR_SUCCESS) return result;
  DWORD type = 0;
  std::vector<BYTE> bytes;
  result = ReadValue(key.get(), type, bytes);
  if (result == ERROR_FILE_NOT_FOUND) {
    record = L"empty";
    return ERROR_SUCCESS;
  }
  if (result != ERROR_SUCCESS) return result;
  record = L"value:" + std::to_wstring(type) + L":" + Hex(bytes);
  return ERROR_SUCCESS;
}

LONG RestoreServerValue(const std::wstring &record) {
  size_t levels = 0;
  if (AbsentLevels(record, levels)) return DeleteKey(levels);
  if (record == L"empty") return DeleteValue();
  const std::wstring prefix = L"value:";
  const auto colon = record.find(L':', prefix.size());
  if (record.compare(0, prefix.size(), prefix) != 0 || colon == std::wstring::npos ||
      colon == prefix.size())
    return ERROR_INVALID_DATA;
  const std::wstring type_text = record.substr(prefix.size(), colon - prefix.size());
  if (type_text.find_first_not_of(L"0123456789") != std::wstring::npos || type_text.size() > 9)
    return ERROR_INVALID_DATA;
  std::vector<BYTE> bytes;
  if (!FromHex(record.substr(colon + 1), bytes)) return ERROR_INVALID_DATA;
  return SetValue(static_cast<DWORD>(std::stoul(type_text)), bytes);
}
