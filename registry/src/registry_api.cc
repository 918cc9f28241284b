// The exported registry functions: argument checks, rights, one transaction each.
#include <cstring>
#include <exception>
#include <new>

#include "key_path.h"
#include "key_tree.h"
#include "open_keys.h"
#include "registry.h"
#include "transaction.h"

namespace winreg {
namespace {

// Rights that change the store; only a user who may write it gets them.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr DWORD kUnsupportedOptions =
    REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE;

// Runs one API call under the process's lock; nothing is thrown past it.
template <typename Call>
LONG Guarded(Call call) noexcept {
  try {
    std::lock_guard lock(OpenKeys::Instance().mutex());
    return call(OpenKeys::Instance());
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

LONG Grant(REGSAM desired, const Store &store, REGSAM *granted) {
  REGSAM rights = desired;
  if (rights & GENERIC_READ) rights |= KEY_READ;
  if (rights & GENERIC_WRITE) rights |= KEY_WRITE;
  if (rights & GENERIC_EXECUTE) rights |= KEY_EXECUTE;
  if (rights & GENERIC_ALL) rights |= KEY_ALL_ACCESS;
  if (rights & MAXIMUM_ALLOWED) rights |= store.writable() ? KEY_ALL_ACCESS : KEY_READ;
  rights &= KEY_ALL_ACCESS;
  if ((rights & kWriteRights) != 0 && !store.writable()) return ERROR_ACCESS_DENIED;
  *granted = rights;
  return ERROR_SUCCESS;
}

LONG Require(const OpenKey &open, REGSAM right) {
  return (open.access & right) == right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

std::string NameOrDefault(const char *name) { return name != nullptr ? name : ""; }

LONG CheckValueName(const std::string &name) {
  return NameLength(name) > kMaxValueNameChars ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// Copies a name and its NUL into a buffer of `*capacity` characters.
LONG CopyName(const std::string &name, LPSTR buffer, LPDWORD capacity) {
  if (name.size() + 1 > *capacity) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *capacity = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Hands out data the way RegQueryValueEx and RegEnumValue do.
LONG CopyData(const ValueInfo &value, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type != nullptr) *type = value.type;
  if (size == nullptr) return ERROR_SUCCESS;
  const auto needed = static_cast<DWORD>(value.data.size());
  if (data != nullptr) {
    if (needed > *size) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed != 0) std::memcpy(data, value.data.data(), needed);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

// Opens the key at `names` below `parent`, creating what is missing.
LONG OpenOrCreate(const OpenKey &parent, const std::vector<std::string> &names,
                  const std::string &key_class, KeyId *key, bool *created) {
  Store &store = *parent.store;
  KeyTree tree(store);
  size_t depth = 0;
  *created = false;
  {
    Transaction read(store, false);
    LONG result = read.result();
    if (result == ERROR_SUCCESS) result = tree.Exists(parent.key);
    if (result == ERROR_SUCCESS) result = tree.Walk(parent.key, names, key, &depth);
    if (result != ERROR_SUCCESS || depth == names.size()) return result;
  }
  if (!store.writable()) return ERROR_ACCESS_DENIED;

  Transaction write(store, true);
  LONG result = write.result();
  if (result == ERROR_SUCCESS) result = tree.Exists(parent.key);
  if (result == ERROR_SUCCESS) result = tree.Walk(parent.key, names, key, &depth);
  if (result != ERROR_SUCCESS || depth == names.size()) return result;  // made meanwhile
  size_t levels = 0;
  result = tree.Level(*key, &levels);
  if (result == ERROR_SUCCESS && levels + (names.size() - depth) > kMaxKeyLevels) {
    result = ERROR_INVALID_PARAMETER;
  }
  if (result == ERROR_SUCCESS) result = tree.Touch(*key);
  for (size_t i = depth; i < names.size() && result == ERROR_SUCCESS; ++i) {
    result = tree.AddChild(*key, names[i], i + 1 == names.size() ? key_class : "", key);
  }
  if (result != ERROR_SUCCESS) return result;
  *created = true;
  return write.Commit();
}

LONG OpenExisting(const OpenKey &parent, const std::vector<std::string> &names, KeyId *key) {
  KeyTree tree(*parent.store);
  Transaction read(*parent.store, false);
  LONG result = read.result();
  if (result == ERROR_SUCCESS) result = tree.Exists(parent.key);
  size_t depth = 0;
  if (result == ERROR_SUCCESS) result = tree.Walk(parent.key, names, key, &depth);
  if (result == ERROR_SUCCESS && depth != names.size()) result = ERROR_FILE_NOT_FOUND;
  return result;
}

}  // namespace
}  // namespace winreg

using namespace winreg;

extern "C" {

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                            DWORD dwOptions, REGSAM samDesired,
                            const LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                            PHKEY phkResult, LPDWORD lpdwDisposition) {
  return Guarded([&](OpenKeys &keys) -> LONG {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (Reserved != 0) return ERROR_INVALID_PARAMETER;
    if ((dwOptions & kUnsupportedOptions) != 0) return ERROR_CALL_NOT_IMPLEMENTED;
    std::vector<std::string> names;
    LONG result = SplitKeyPath(lpSubKey, &names);
    OpenKey parent;
    if (result == ERROR_SUCCESS) result = keys.Resolve(hKey, &parent);
    REGSAM granted = 0;
    if (result == ERROR_SUCCESS) result = Grant(samDesired, *parent.store, &granted);
    KeyId key = kRootKey;
    bool created = false;
    if (result == ERROR_SUCCESS) {
      result = OpenOrCreate(parent, names, NameOrDefault(lpClass), &key, &created);
    }
    if (result != ERROR_SUCCESS) return result;
    *phkResult = keys.Add({parent.store, key, granted});
    if (lpdwDisposition != nullptr) {
      *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                          PHKEY phkResult) {
  return Guarded([&](OpenKeys &keys) -> LONG {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::string> names;
    LONG result = SplitKeyPath(lpSubKey, &names);
    OpenKey parent;
    if (result == ERROR_SUCCESS) result = keys.Resolve(hKey, &parent);
    REGSAM granted = 0;
    if (result == ERROR_SUCCESS) result = Grant(samDesired, *parent.store, &granted);
    if (result != ERROR_SUCCESS) return result;
    // No subkey of a predefined key gives back that key itself, not a new handle.
    if (hKey == HKEY_LOCAL_MACHINE && names.empty()) {
      *phkResult = HKEY_LOCAL_MACHINE;
      return ERROR_SUCCESS;
    }
    KeyId key = kRootKey;
    result = OpenExisting(parent, names, &key);
    if (result != ERROR_SUCCESS) return result;
    *phkResult = keys.Add({parent.store, key, granted});
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  return Guarded([&](OpenKeys &keys) { return keys.Close(hKey); });
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                           const BYTE *lpData, DWORD cbData) {
  return Guarded([&](OpenKeys &keys) -> LONG {
    OpenKey open;
    LONG result = keys.Resolve(hKey, &open);
    if (result == ERROR_SUCCESS) result = Require(open, KEY_SET_VALUE);
    const std::string name = NameOrDefault(lpValueName);
    if (result == ERROR_SUCCESS) result = CheckValueName(name);
    if (result == ERROR_SUCCESS && lpData == nullptr && cbData != 0) result = ERROR_NOACCESS;
    if (result != ERROR_SUCCESS) return result;

    KeyTree tree(*open.store);
    Transaction write(*open.store, true);
    result = write.result();
    if (result == ERROR_SUCCESS) result = tree.Exists(open.key);
    if (result == ERROR_SUCCESS) result = tree.PutValue(open.key, name, dwType, lpData, cbData);
    if (result == ERROR_SUCCESS) result = tree.Touch(open.key);
    return result == ERROR_SUCCESS ? write.Commit() : result;
  });
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&](OpenKeys &keys) -> LONG {
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    OpenKey open;
    LONG result = keys.Resolve(hKey, &open);
    if (result == ERROR_SUCCESS) result = Require(open, KEY_QUERY_VALUE);
    if (result != ERROR_SUCCESS) return result;

    KeyTree tree(*open.store);
    ValueInfo value;
    Transaction read(*open.store, false);
    result = read.result();
    if (result == ERROR_SUCCESS) result = tree.Exists(open.key);
    if (result == ERROR_SUCCESS) result = tree.GetValue(open.key, NameOrDefault(lpValueName), &value);
    return result == ERROR_SUCCESS ? CopyData(value, lpType, lpData, lpcbData) : result;
  });
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return Guarded([&](OpenKeys &keys) -> LONG {
    OpenKey open;
    LONG result = keys.Resolve(hKey, &open);
    if (result == ERROR_SUCCESS) result = Require(open, KEY_SET_VALUE);
    if (result != ERROR_SUCCESS) return result;

    KeyTree tree(*open.store);
    Transaction write(*open.store, true);
    result = write.result();
    if (result == ERROR_SUCCESS) result = tree.Exists(open.key);
    if (result == ERROR_SUCCESS) result = tree.RemoveValue(open.key, NameOrDefault(lpValueName));
    if (result == ERROR_SUCCESS) result = tree.Touch(open.key);
    return result == ERROR_SUCCESS ? write.Commit() : result;
  });
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return Guarded([&](OpenKeys &keys) -> LONG {
    if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    LONG result = SplitKeyPath(lpSubKey, &names);
    OpenKey open;
    if (result == ERROR_SUCCESS) result = keys.Resolve(hKey, &open);
    if (result == ERROR_SUCCESS && !open.store->writable()) result = ERROR_ACCESS_DENIED;
    if (result != ERROR_SUCCESS) return result;

    KeyTree tree(*open.store);
    Transaction write(*open.store, true);
    result = write.result();
    if (result == ERROR_SUCCESS) result = tree.Exists(open.key);
    KeyId parent = open.key;
    KeyId target = open.key;
    size_t depth = 0;
    if (result == ERROR_SUCCESS && !names.empty()) {
      const std::vector<std::string> parent_names(names.begin(), names.end() - 1);
      result = tree.Walk(open.key, parent_names, &parent, &depth);
      if (result == ERROR_SUCCESS && depth == parent_names.size()) {
        result = tree.Walk(parent, {names.back()}, &target, &depth);
        if (result == ERROR_SUCCESS && depth == 0) result = ERROR_FILE_NOT_FOUND;
      } else if (result == ERROR_SUCCESS) {
        result = ERROR_FILE_NOT_FOUND;
      }
    }
    if (result != ERROR_SUCCESS) return result;
    bool has_children = false;
    result = tree.HasChildren(target, &has_children);
    // Like Windows: the root stays, and only a key without subkeys goes.
    if (result == ERROR_SUCCESS && (target == kRootKey || has_children)) result = ERROR_ACCESS_DENIED;
    if (result == ERROR_SUCCESS) result = tree.Remove(target);
    return result == ERROR_SUCCESS ? write.Commit() : result;
  });
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                          LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                          PFILETIME lpftLastWriteTime) {
  return Guarded([&](OpenKeys &keys) -> LONG {
    if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr ||
        (lpClass != nullptr && lpcchClass == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    OpenKey open;
    LONG result = keys.Resolve(hKey, &open);
    if (result == ERROR_SUCCESS) result = Require(open, KEY_ENUMERATE_SUB_KEYS);
    if (result != ERROR_SUCCESS) return result;

    KeyTree tree(*open.store);
    KeyInfo info;
    {
      Transaction read(*open.store, false);
      result = read.result();
      if (result == ERROR_SUCCESS) result = tree.Exists(open.key);
      if (result == ERROR_SUCCESS) result = tree.NthChild(open.key, dwIndex, &info);
    }
    if (result != ERROR_SUCCESS) return result;
    if (info.name.size() + 1 > *lpcchName ||
        (lpClass != nullptr && info.key_class.size() + 1 > *lpcchClass)) {
      return ERROR_MORE_DATA;
    }
    CopyName(info.name, lpName, lpcchName);
    if (lpClass != nullptr) CopyName(info.key_class, lpClass, lpcchClass);
    if (lpftLastWriteTime != nullptr) {
      lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(info.last_write);
      lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(info.last_write >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&](OpenKeys &keys) -> LONG {
    if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
        (lpData != nullptr && lpcbData == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    OpenKey open;
    LONG result = keys.Resolve(hKey, &open);
    if (result == ERROR_SUCCESS) result = Require(open, KEY_QUERY_VALUE);
    if (result != ERROR_SUCCESS) return result;

    KeyTree tree(*open.store);
    ValueInfo value;
    {
      Transaction read(*open.store, false);
      result = read.result();
      if (result == ERROR_SUCCESS) result = tree.Exists(open.key);
      if (result == ERROR_SUCCESS) result = tree.NthValue(open.key, dwIndex, &value);
    }
    if (result != ERROR_SUCCESS) return result;
    // The type and the data's size are told even when a buffer is too short.
    if (value.name.size() + 1 > *lpcchValueName) {
      CopyData(value, lpType, nullptr, lpcbData);
      return ERROR_MORE_DATA;
    }
    result = CopyData(value, lpType, lpData, lpcbData);
    if (result == ERROR_SUCCESS) CopyName(value.name, lpValueName, lpcchValueName);
    return result;
  });
}

}  // extern "C"
