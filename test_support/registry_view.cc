#include "registry_view.h"

#include <sstream>
#include <vector>

#include "registry_key.h"

namespace test_support {
namespace {

constexpr DWORD kMaxKeyName = 256;
constexpr DWORD kMaxValueName = 16384;

// The key at `path` below `parent`, or none when it cannot be opened.
UniqueKey Open(HKEY parent, const std::string &path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return nullptr;
  return UniqueKey(key);
}

void Dump(HKEY key, const std::string &path, std::ostringstream &out) {
  out << "[" << path << "]\n";
  for (DWORD index = 0;; ++index) {
    std::vector<char> name(kMaxValueName);
    DWORD name_size = kMaxValueName;
    DWORD type = 0;
    DWORD size = 0;
    if (RegEnumValueA(key, index, name.data(), &name_size, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    std::string data(size, '\0');
    name_size = kMaxValueName;
    RegEnumValueA(key, index, name.data(), &name_size, nullptr, &type,
                  reinterpret_cast<BYTE *>(data.data()), &size);
    out << std::string(name.data(), name_size) << " " << type << " " << Hex(data) << "\n";
  }
  for (DWORD index = 0;; ++index) {
    char name[kMaxKeyName];
    DWORD name_size = kMaxKeyName;
    if (RegEnumKeyExA(key, index, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    const UniqueKey child = Open(key, name, KEY_READ);
    if (child) Dump(child.get(), path + "\\" + name, out);
  }
}

}  // namespace

std::string Hex(const std::string &bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

std::optional<StoredValue> ReadValue(const std::string &path, const char *name) {
  const UniqueKey key = Open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE);
  if (!key) return std::nullopt;
  StoredValue value;
  DWORD size = 0;
  LONG result = RegQueryValueExA(key.get(), name, nullptr, &value.type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    value.bytes.resize(size);
    result = RegQueryValueExA(key.get(), name, nullptr, &value.type,
                              reinterpret_cast<BYTE *>(value.bytes.data()), &size);
    value.bytes.resize(size);
  }
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

bool KeyExists(const std::string &path) {
  return Open(HKEY_LOCAL_MACHINE, path, KEY_READ) != nullptr;
}

LONG StoreValue(const std::string &path, const char *name, DWORD type, const std::string &bytes) {
  HKEY created = nullptr;
  const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &created,
                                      nullptr);
  if (result != ERROR_SUCCESS) return result;
  const UniqueKey key(created);
  return RegSetValueExA(key.get(), name, 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
}

LONG StoreKey(const std::string &path) {
  HKEY created = nullptr;
  const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &created,
                                      nullptr);
  if (result == ERROR_SUCCESS) RegCloseKey(created);
  return result;
}

std::string DumpKey(const std::string &path) {
  const UniqueKey key = Open(HKEY_LOCAL_MACHINE, path, KEY_READ);
  if (!key) return "";
  std::ostringstream out;
  Dump(key.get(), path, out);
  return out.str();
}

}  // namespace test_support
