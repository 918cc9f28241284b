// The exported registry functions: argument checks, rights, one transaction each.
#include <string>
#include <vector>

#include "api_boundary.h"
#include "key_call.h"
#include "key_path.h"
#include "key_tree.h"
#include "open_keys.h"
#include "out_buffers.h"
#include "registry.h"

namespace winreg {
namespace {

// Rights that change the store; only a user who may write it gets them.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr DWORD kUnsupportedOptions =
    REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE;
// Emptying a key goes through its handle: it lists the subkeys and values
// and deletes the values, as RegDeleteValueA would.
constexpr REGSAM kEmptyingRights = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE;
constexpr bool kRead = false;
constexpr bool kWrite = true;

Result Grant(REGSAM desired, const Store &store, REGSAM *granted) {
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

std::string NameOrDefault(const char *name) { return name != nullptr ? name : ""; }

Result CheckValueName(const std::string &name) {
  return NameLength(name) > kMaxValueNameChars ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// A tree grows to kMaxKeyLevels and no deeper; too deep is not too long a name.
Result CheckRoomBelow(KeyTree &tree, KeyId key, size_t new_levels) {
  size_t levels = 0;
  const Result result = tree.Level(key, &levels);
  if (result != ERROR_SUCCESS) return result;
  return levels + new_levels > kMaxKeyLevels ? ERROR_FILENAME_EXCED_RANGE : ERROR_SUCCESS;
}

// Like Windows: the root and the hives right under it stay.
Result CheckDeletable(KeyTree &tree, KeyId key) {
  bool fixed = false;
  const Result result = tree.IsRootOrHive(key, &fixed);
  if (result != ERROR_SUCCESS) return result;
  return fixed ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// The key at `names` below `from`; ERROR_FILE_NOT_FOUND when one is missing.
Result Find(KeyTree &tree, KeyId from, const std::vector<std::string> &names, KeyId *key) {
  size_t depth = 0;
  const Result result = tree.Walk(from, names, key, &depth);
  if (result != ERROR_SUCCESS) return result;
  return depth == names.size() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Opens the key at `names` below the call's key, creating what is missing. A
// read comes first, so that opening a key that exists writes nothing.
Result OpenOrCreate(KeyCall &call, const std::vector<std::string> &names,
                  const std::string &key_class, KeyId *key, bool *created) {
  KeyTree tree = call.tree();
  size_t depth = 0;
  *created = false;
  Result result = call.Begin(kRead);
  if (result != ERROR_SUCCESS) return result;
  result = tree.Walk(call.key(), names, key, &depth);
  if (result != ERROR_SUCCESS || depth == names.size()) return result;

  result = call.Begin(kWrite);
  if (result != ERROR_SUCCESS) return result;
  result = tree.Walk(call.key(), names, key, &depth);
  if (result != ERROR_SUCCESS || depth == names.size()) return result;  // made meanwhile
  result = CheckRoomBelow(tree, *key, names.size() - depth);
  if (result != ERROR_SUCCESS) return result;
  result = tree.Touch(*key);  // its list of subkeys changes
  if (result != ERROR_SUCCESS) return result;
  for (size_t i = depth; i < names.size(); ++i) {
    result = tree.AddChild(*key, names[i], i + 1 == names.size() ? key_class : "", key);
    if (result != ERROR_SUCCESS) return result;
  }
  *created = true;
  return call.Commit();
}

Result OpenExisting(KeyCall &call, const std::vector<std::string> &names, KeyId *key) {
  const Result result = call.Begin(kRead);
  if (result != ERROR_SUCCESS) return result;
  KeyTree tree = call.tree();
  return Find(tree, call.key(), names, key);
}

// The key named and everything below it, in one transaction: all or nothing.
Result DeleteSubtree(KeyCall &call, const std::vector<std::string> &names) {
  KeyTree tree = call.tree();
  KeyId target = call.key();
  Result result = Find(tree, call.key(), names, &target);
  if (result != ERROR_SUCCESS) return result;
  result = CheckDeletable(tree, target);
  if (result != ERROR_SUCCESS) return result;
  bool removed = false;
  result = tree.RemoveDescendants(target, &removed);
  if (result != ERROR_SUCCESS) return result;
  result = tree.Remove(target);
  return result != ERROR_SUCCESS ? result : call.Commit();
}

// The call's key stays, without subkeys or values. The root's subkeys are
// the hives, which stay: it cannot be emptied of them.
Result EmptyKey(KeyCall &call) {
  KeyTree tree = call.tree();
  Result result = ERROR_SUCCESS;
  if (call.key() == kRootKey) {
    bool has_children = false;
    result = tree.HasChildren(call.key(), &has_children);
    if (result != ERROR_SUCCESS) return result;
    if (has_children) return ERROR_ACCESS_DENIED;
  }
  bool subkeys_removed = false;
  result = tree.RemoveDescendants(call.key(), &subkeys_removed);
  if (result != ERROR_SUCCESS) return result;
  bool values_removed = false;
  result = tree.RemoveValues(call.key(), &values_removed);
  if (result != ERROR_SUCCESS) return result;
  if (subkeys_removed || values_removed) {
    result = tree.Touch(call.key());
    if (result != ERROR_SUCCESS) return result;
  }
  return call.Commit();
}

// A listed entry that is gone although the store said nothing changed: the
// listing cannot be trusted, and no entry is made up.
Result ListedEntryResult(Result result) {
  return result == ERROR_NO_MORE_ITEMS ? ERROR_REGISTRY_IO_FAILED : result;
}

Result SubkeyAt(KeyCall &call, DWORD index, KeyInfo *info) {
  RowId id = 0;
  const Result result = call.open().listings->subkeys.IdAt(call.open().store, call.key(), index, &id);
  if (result != ERROR_SUCCESS) return result;
  return ListedEntryResult(call.tree().Subkey(id, info));
}

Result ValueAt(KeyCall &call, DWORD index, ValueInfo *value) {
  RowId id = 0;
  const Result result = call.open().listings->values.IdAt(call.open().store, call.key(), index, &id);
  if (result != ERROR_SUCCESS) return result;
  return ListedEntryResult(call.tree().Value(id, value));
}

}  // namespace
}  // namespace winreg

using namespace winreg;

extern "C" {

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                            DWORD dwOptions, REGSAM samDesired,
                            const LPSECURITY_ATTRIBUTES /*lpSecurityAttributes*/,
                            PHKEY phkResult, LPDWORD lpdwDisposition) {
  return Guarded([&](OpenKeys &keys) -> Result {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (Reserved != 0) return ERROR_INVALID_PARAMETER;
    if ((dwOptions & kUnsupportedOptions) != 0) return ERROR_CALL_NOT_IMPLEMENTED;
    std::vector<std::string> names;
    Result result = SplitKeyPath(lpSubKey, &names);
    if (result != ERROR_SUCCESS) return result;
    KeyCall call(keys, hKey);
    if (call.result() != ERROR_SUCCESS) return call.result();
    REGSAM granted = 0;
    result = Grant(samDesired, call.store(), &granted);
    if (result != ERROR_SUCCESS) return result;

    KeyId key = kRootKey;
    bool created = false;
    result = OpenOrCreate(call, names, NameOrDefault(lpClass), &key, &created);
    if (result != ERROR_SUCCESS) return result;
    *phkResult = keys.Add(call.open().store, key, granted);
    if (lpdwDisposition != nullptr) {
      *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD /*ulOptions*/, REGSAM samDesired,
                          PHKEY phkResult) {
  return Guarded([&](OpenKeys &keys) -> Result {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::string> names;
    Result result = SplitKeyPath(lpSubKey, &names);
    if (result != ERROR_SUCCESS) return result;
    KeyCall call(keys, hKey);
    if (call.result() != ERROR_SUCCESS) return call.result();
    REGSAM granted = 0;
    result = Grant(samDesired, call.store(), &granted);
    if (result != ERROR_SUCCESS) return result;
    // No subkey of a predefined key gives back that key itself, not a new handle.
    if (hKey == HKEY_LOCAL_MACHINE && names.empty()) {
      *phkResult = HKEY_LOCAL_MACHINE;
      return ERROR_SUCCESS;
    }

    KeyId key = kRootKey;
    result = OpenExisting(call, names, &key);
    if (result != ERROR_SUCCESS) return result;
    *phkResult = keys.Add(call.open().store, key, granted);
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  return Guarded([&](OpenKeys &keys) { return keys.Close(hKey); }, UsesStore::kNo);
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                           const BYTE *lpData, DWORD cbData) {
  return Guarded([&](OpenKeys &keys) -> Result {
    KeyCall call(keys, hKey, KEY_SET_VALUE);
    if (call.result() != ERROR_SUCCESS) return call.result();
    const std::string name = NameOrDefault(lpValueName);
    Result result = CheckValueName(name);
    if (result != ERROR_SUCCESS) return result;
    if (lpData == nullptr && cbData != 0) return ERROR_NOACCESS;
    if (cbData > kMaxValueBytes) return ERROR_FILE_TOO_LARGE;

    result = call.Begin(kWrite);
    if (result != ERROR_SUCCESS) return result;
    KeyTree tree = call.tree();
    result = tree.PutValue(call.key(), name, dwType, lpData, cbData);
    if (result != ERROR_SUCCESS) return result;
    result = tree.Touch(call.key());
    return result != ERROR_SUCCESS ? result : call.Commit();
  });
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&](OpenKeys &keys) -> Result {
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    KeyCall call(keys, hKey, KEY_QUERY_VALUE);
    if (call.result() != ERROR_SUCCESS) return call.result();

    Result result = call.Begin(kRead);
    if (result != ERROR_SUCCESS) return result;
    ValueInfo value;
    result = call.tree().GetValue(call.key(), NameOrDefault(lpValueName), &value);
    if (result != ERROR_SUCCESS) return result;
    return CopyData(value, lpType, lpData, lpcbData);
  });
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return Guarded([&](OpenKeys &keys) -> Result {
    KeyCall call(keys, hKey, KEY_SET_VALUE);
    if (call.result() != ERROR_SUCCESS) return call.result();

    Result result = call.Begin(kWrite);
    if (result != ERROR_SUCCESS) return result;
    KeyTree tree = call.tree();
    result = tree.RemoveValue(call.key(), NameOrDefault(lpValueName));
    if (result != ERROR_SUCCESS) return result;
    result = tree.Touch(call.key());
    return result != ERROR_SUCCESS ? result : call.Commit();
  });
}

// Deleting a subkey is checked against the key itself (here: whether this
// user may write the store), not against the rights of the handle.
LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return Guarded([&](OpenKeys &keys) -> Result {
    if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    Result result = SplitKeyPath(lpSubKey, &names);
    if (result != ERROR_SUCCESS) return result;
    KeyCall call(keys, hKey);
    if (call.result() != ERROR_SUCCESS) return call.result();

    result = call.Begin(kWrite);
    if (result != ERROR_SUCCESS) return result;
    KeyTree tree = call.tree();
    KeyId target = call.key();
    result = Find(tree, call.key(), names, &target);
    if (result != ERROR_SUCCESS) return result;
    result = CheckDeletable(tree, target);
    if (result != ERROR_SUCCESS) return result;
    bool has_children = false;
    result = tree.HasChildren(target, &has_children);
    if (result != ERROR_SUCCESS) return result;
    if (has_children) return ERROR_ACCESS_DENIED;  // like Windows: only a key without subkeys goes
    result = tree.Remove(target);
    return result != ERROR_SUCCESS ? result : call.Commit();
  });
}

// NULL or "" empties the handle's own key and keeps it; a subkey goes with
// everything below it.
LONG WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  return Guarded([&](OpenKeys &keys) -> Result {
    std::vector<std::string> names;
    Result result = SplitKeyPath(lpSubKey, &names);
    if (result != ERROR_SUCCESS) return result;
    KeyCall call(keys, hKey, names.empty() ? kEmptyingRights : 0);
    if (call.result() != ERROR_SUCCESS) return call.result();

    result = call.Begin(kWrite);
    if (result != ERROR_SUCCESS) return result;
    return names.empty() ? EmptyKey(call) : DeleteSubtree(call, names);
  });
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                          LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                          PFILETIME lpftLastWriteTime) {
  return Guarded([&](OpenKeys &keys) -> Result {
    if (lpName == nullptr || lpcchName == nullptr || lpReserved != nullptr ||
        (lpClass != nullptr && lpcchClass == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    KeyCall call(keys, hKey, KEY_ENUMERATE_SUB_KEYS);
    if (call.result() != ERROR_SUCCESS) return call.result();

    Result result = call.Begin(kRead);
    if (result != ERROR_SUCCESS) return result;
    KeyInfo info;
    result = SubkeyAt(call, dwIndex, &info);
    if (result != ERROR_SUCCESS) return result;
    // Nothing is written unless everything fits.
    if (!NameFits(info.name, *lpcchName) ||
        (lpClass != nullptr && !NameFits(info.key_class, *lpcchClass))) {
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
  return Guarded([&](OpenKeys &keys) -> Result {
    if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
        (lpData != nullptr && lpcbData == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
    KeyCall call(keys, hKey, KEY_QUERY_VALUE);
    if (call.result() != ERROR_SUCCESS) return call.result();

    Result result = call.Begin(kRead);
    if (result != ERROR_SUCCESS) return result;
    ValueInfo value;
    result = ValueAt(call, dwIndex, &value);
    if (result != ERROR_SUCCESS) return result;
    // The type and the data's size are told even when the name does not fit.
    if (!NameFits(value.name, *lpcchValueName)) {
      CopyData(value, lpType, nullptr, lpcbData);
      return ERROR_MORE_DATA;
    }
    result = CopyData(value, lpType, lpData, lpcbData);
    if (result != ERROR_SUCCESS) return result;
    return CopyName(value.name, lpValueName, lpcchValueName);
  });
}

}  // extern "C"
