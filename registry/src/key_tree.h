// Keys and values as rows of the store; every call runs inside the caller's transaction.
#ifndef REGISTRY_KEY_TREE_H
#define REGISTRY_KEY_TREE_H

#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

namespace winreg {

// Rows of the store: a key's id, or a value's.
using RowId = sqlite3_int64;
using KeyId = RowId;
constexpr KeyId kRootKey = 1;

struct KeyInfo {
  std::string name;
  std::string key_class;
  uint64_t last_write = 0;  // FILETIME: 100 ns since 1601
};

struct ValueInfo {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

class KeyTree {
 public:
  explicit KeyTree(Store &store) : store_(store) {}

  // ERROR_SUCCESS while the key exists, ERROR_KEY_DELETED after.
  Result Exists(KeyId key);
  // Follows `names` from `from` as far as keys exist: `*reached` is the last
  // key found and `*depth` how many names it took.
  Result Walk(KeyId from, const std::vector<std::string> &names, KeyId *reached, size_t *depth);
  Result AddChild(KeyId parent, const std::string &name, const std::string &key_class,
                KeyId *child);
  Result Touch(KeyId key);
  // How many keys lie between the root and `key`, `key` included.
  Result Level(KeyId key, size_t *level);
  Result HasChildren(KeyId key, bool *has);
  // The root and the keys right under it (the hives, on Windows) are never deleted.
  Result IsRootOrHive(KeyId key, bool *is);
  // Deletes the key and its values; its subkeys must be gone.
  Result Remove(KeyId key);
  // Deletes every key below `key` with its values; `*removed` when there was any.
  Result RemoveDescendants(KeyId key, bool *removed);
  // Subkeys in name order, compared in lower case, so marks such as "_" sort
  // before letters.
  Result SubkeyIds(KeyId parent, std::vector<RowId> *ids);
  // ERROR_NO_MORE_ITEMS when `id` is no longer a key.
  Result Subkey(KeyId id, KeyInfo *info);

  // ERROR_FILE_NOT_FOUND when there is no such value.
  Result GetValue(KeyId key, const std::string &name, ValueInfo *value);
  Result PutValue(KeyId key, const std::string &name, DWORD type, const BYTE *data, DWORD size);
  Result RemoveValue(KeyId key, const std::string &name);
  Result RemoveValues(KeyId key, bool *removed);
  // Values in the order they were made.
  Result ValueIds(KeyId key, std::vector<RowId> *ids);
  // ERROR_NO_MORE_ITEMS when `id` is no longer a value.
  Result Value(RowId id, ValueInfo *value);

 private:
  Store &store_;
};

uint64_t FileTimeNow();

}  // namespace winreg

#endif
