#include "keys.h"

#include "key_name.h"

namespace reg_tool {
namespace {

// Names are held as UTF-8 and their limits count UTF-16 units, each of
// which takes at most three bytes.
constexpr DWORD kBytesPerNameUnit = 3;
constexpr DWORD kKeyNameBuffer = 255 * kBytesPerNameUnit + 1;
constexpr DWORD kValueNameBuffer = 16383 * kBytesPerNameUnit + 1;
constexpr DWORD kFirstDataBuffer = 256;

}  // namespace

LONG OpenKey(HKEY parent, const std::string &subkey, REGSAM access, UniqueKey *key) {
  HKEY opened = nullptr;
  const LONG result = RegOpenKeyExA(parent, subkey.c_str(), 0, access, &opened);
  if (result == ERROR_SUCCESS) key->reset(opened);
  return result;
}

LONG CreateKey(HKEY parent, const std::string &subkey, REGSAM access, UniqueKey *key) {
  HKEY created = nullptr;
  const LONG result = RegCreateKeyExA(parent, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      access, nullptr, &created, nullptr);
  if (result == ERROR_SUCCESS) key->reset(created);
  return result;
}

LONG ListSubkeys(HKEY key, std::vector<std::string> *names) {
  std::vector<char> name(kKeyNameBuffer);
  for (DWORD index = 0;; ++index) {
    DWORD name_size = kKeyNameBuffer;
    const LONG result =
        RegEnumKeyExA(key, index, name.data(), &name_size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS) return result;
    names->emplace_back(name.data(), name_size);
  }
}

// The data buffer grows to the size the registry asks for until it fits;
// a value that grows meanwhile only means another round.
LONG ListValues(HKEY key, std::vector<Value> *values) {
  std::vector<char> name(kValueNameBuffer);
  std::vector<BYTE> data(kFirstDataBuffer);
  for (DWORD index = 0;;) {
    DWORD name_size = kValueNameBuffer;
    DWORD data_size = static_cast<DWORD>(data.size());
    Value value;
    const LONG result = RegEnumValueA(key, index, name.data(), &name_size, nullptr, &value.type,
                                      data.data(), &data_size);
    if (result == ERROR_MORE_DATA && data_size > data.size()) {
      data.resize(data_size);
      continue;
    }
    if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS) return result;
    value.name.assign(name.data(), name_size);
    value.bytes.assign(reinterpret_cast<const char *>(data.data()), data_size);
    values->push_back(std::move(value));
    ++index;
  }
}

LONG ReadValue(HKEY key, const std::string &name, Value *value) {
  std::vector<BYTE> data(kFirstDataBuffer);
  for (;;) {
    DWORD data_size = static_cast<DWORD>(data.size());
    const LONG result =
        RegQueryValueExA(key, name.c_str(), nullptr, &value->type, data.data(), &data_size);
    if (result == ERROR_MORE_DATA && data_size > data.size()) {
      data.resize(data_size);
      continue;
    }
    if (result != ERROR_SUCCESS) return result;
    value->name = name;
    value->bytes.assign(reinterpret_cast<const char *>(data.data()), data_size);
    return ERROR_SUCCESS;
  }
}

LONG DeleteTree(HKEY parent, const std::string &subkey) {
  return RegDeleteTreeA(parent, subkey.c_str());
}

LONG VisitTree(HKEY key, const std::string &full_name, const Visit &visit) {
  LONG result = visit(key, full_name);
  std::vector<std::string> names;
  if (result == ERROR_SUCCESS) result = ListSubkeys(key, &names);
  for (size_t i = 0; i < names.size() && result == ERROR_SUCCESS; ++i) {
    UniqueKey child;
    result = OpenKey(key, names[i], KEY_READ, &child);
    if (result == ERROR_FILE_NOT_FOUND) {
      result = ERROR_SUCCESS;
      continue;
    }
    if (result == ERROR_SUCCESS)
      result = VisitTree(child.get(), ChildName(full_name, names[i]), visit);
  }
  return result;
}

}  // namespace reg_tool
