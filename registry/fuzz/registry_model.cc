#include "registry_model.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "model_names.h"

namespace registry_fuzz {
namespace {

// Options the store does not offer: ERROR_CALL_NOT_IMPLEMENTED, nothing done.
constexpr DWORD kUnsupportedOptions =
    REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE;

Reply Failure(LONG result) {
  Reply reply;
  reply.result = result;
  return reply;
}

// Rights a handle gets on a store its user may write.
REGSAM Granted(REGSAM desired) {
  REGSAM rights = desired & KEY_ALL_ACCESS;
  if (desired & GENERIC_READ) rights |= KEY_READ;
  if (desired & GENERIC_WRITE) rights |= KEY_WRITE;
  if (desired & GENERIC_EXECUTE) rights |= KEY_EXECUTE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) rights |= KEY_ALL_ACCESS;
  return rights;
}

std::shared_ptr<ModelKey> Subkey(const ModelKey &key, const std::string &name) {
  const auto found = key.subkeys.find(FoldName(name));
  return found == key.subkeys.end() ? nullptr : found->second;
}

// Where the value called `name` (in any case) is among the key's values, or their count.
size_t ValueIndex(const ModelKey &key, const std::string &name) {
  const std::string folded = FoldName(name);
  size_t index = 0;
  while (index < key.values.size() && key.values[index].folded != folded) ++index;
  return index;
}

LONG Require(REGSAM rights, REGSAM right) {
  return (rights & right) == right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG Live(const ModelKey &key) { return key.deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS; }

// The key at `names` below `from`, or null when one is missing.
std::shared_ptr<ModelKey> Find(std::shared_ptr<ModelKey> from,
                               const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    if (from == nullptr) break;
    from = Subkey(*from, name);
  }
  return from;
}

// A deleted key and every key below it answer ERROR_KEY_DELETED through the
// handles still open to them.
void MarkDeleted(ModelKey *key) {
  for (auto &entry : key->subkeys) MarkDeleted(entry.second.get());
  key->subkeys.clear();
  key->values.clear();
  key->parent = nullptr;
  key->deleted = true;
}

// Takes the key out of its parent's subkeys, which changes the parent.
void Detach(std::shared_ptr<ModelKey> key, Moment now) {
  ModelKey *parent = key->parent;
  parent->subkeys.erase(FoldName(key->name));
  parent->last_write = now;
  MarkDeleted(key.get());
}

// What RegQueryValueExA and RegEnumValueA write into a buffer the data fits:
// a string stored without its NUL gets one after it when there is room.
std::string Handed(const ModelValue &value, DWORD capacity) {
  const bool text = value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
  const bool lacks_nul = !value.data.empty() && value.data.back() != '\0';
  return text && lacks_nul && value.data.size() < capacity ? value.data + '\0' : value.data;
}

}  // namespace

const ModelValue *ModelKey::FindValue(const std::string &value_name) const {
  const size_t index = ValueIndex(*this, value_name);
  return index < values.size() ? &values[index] : nullptr;
}

const ModelKey *ModelKey::SubkeyAt(size_t index) const {
  return index < subkeys.size() ? std::next(subkeys.begin(), index)->second.get() : nullptr;
}

RegistryModel::RegistryModel() : root_(std::make_shared<ModelKey>()) {}

HKEY RegistryModel::handle(size_t index) const { return std::next(handles_.begin(), index)->first; }

const ModelKey *RegistryModel::KeyOf(HKEY key) const {
  Handle handle;
  return Resolve(key, &handle) == ERROR_SUCCESS ? handle.key.get() : nullptr;
}

LONG RegistryModel::Resolve(HKEY key, Handle *handle) const {
  if (key == HKEY_LOCAL_MACHINE) {
    *handle = {root_, KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  const auto found = handles_.find(key);
  if (found == handles_.end()) return ERROR_INVALID_HANDLE;
  *handle = found->second;
  return ERROR_SUCCESS;
}

Reply RegistryModel::Open(HKEY issued, std::shared_ptr<ModelKey> key, REGSAM desired) {
  handles_[issued] = {std::move(key), Granted(desired)};
  Reply reply;
  reply.handle = HandleOut::kNew;
  return reply;
}

Reply RegistryModel::CreateKey(const CreateKeyCall &call, HKEY issued, Moment now) {
  if (!call.result_given || call.reserved != 0) return Failure(ERROR_INVALID_PARAMETER);
  if ((call.options & kUnsupportedOptions) != 0) return Failure(ERROR_CALL_NOT_IMPLEMENTED);
  std::vector<std::string> names;
  LONG result = SplitKeyPath(call.path, &names);
  Handle parent;
  if (result == ERROR_SUCCESS) result = Resolve(call.key, &parent);
  if (result == ERROR_SUCCESS) result = Live(*parent.key);
  if (result != ERROR_SUCCESS) return Failure(result);

  std::shared_ptr<ModelKey> key = parent.key;
  bool created = false;
  for (const std::string &name : names) {
    std::shared_ptr<ModelKey> &slot = key->subkeys[FoldName(name)];
    if (slot == nullptr) {
      if (!created) key->last_write = now;  // its list of subkeys changes
      slot = std::make_shared<ModelKey>();
      slot->name = name;
      slot->parent = key.get();
      slot->last_write = now;
      created = true;
    }
    key = slot;
  }
  if (created) key->key_class = call.key_class.value_or("");
  Reply reply = Open(issued, key, call.desired);
  if (call.disposition_given) {
    reply.disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  return reply;
}

Reply RegistryModel::OpenKey(const OpenKeyCall &call, HKEY issued) {
  if (!call.result_given) return Failure(ERROR_INVALID_PARAMETER);
  std::vector<std::string> names;
  LONG result = SplitKeyPath(call.path, &names);
  Handle parent;
  if (result == ERROR_SUCCESS) result = Resolve(call.key, &parent);
  if (result == ERROR_SUCCESS) result = Live(*parent.key);
  if (result != ERROR_SUCCESS) return Failure(result);
  if (call.key == HKEY_LOCAL_MACHINE && names.empty()) {  // as documented for predefined keys
    Reply reply;
    reply.handle = HandleOut::kSame;
    return reply;
  }
  const std::shared_ptr<ModelKey> key = Find(parent.key, names);
  if (key == nullptr) return Failure(ERROR_FILE_NOT_FOUND);
  return Open(issued, key, call.desired);
}

Reply RegistryModel::CloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return Reply();
  if (handles_.erase(key) == 0) return Failure(ERROR_INVALID_HANDLE);
  closed_.push_back(key);
  return Reply();
}

Reply RegistryModel::SetValue(const SetValueCall &call, Moment now) {
  Handle open;
  LONG result = Resolve(call.key, &open);
  if (result == ERROR_SUCCESS) result = Require(open.rights, KEY_SET_VALUE);
  const std::string name = call.name.value_or("");
  if (result == ERROR_SUCCESS && Utf16Length(name) > kMaxValueNameChars) {
    result = ERROR_INVALID_PARAMETER;
  }
  if (result == ERROR_SUCCESS && !call.data.has_value() && call.size != 0) result = ERROR_NOACCESS;
  if (result == ERROR_SUCCESS) result = Live(*open.key);
  if (result != ERROR_SUCCESS) return Failure(result);

  std::vector<ModelValue> &values = open.key->values;
  const size_t index = ValueIndex(*open.key, name);
  if (index == values.size()) values.push_back({name, FoldName(name), REG_NONE, ""});
  values[index].type = call.type;  // a replaced value keeps its place and spelling
  values[index].data = call.data.value_or("");
  open.key->last_write = now;
  return Reply();
}

Reply RegistryModel::QueryValue(const QueryValueCall &call) const {
  if (call.reserved_given || (call.data_capacity.has_value() && !call.size_given)) {
    return Failure(ERROR_INVALID_PARAMETER);
  }
  Handle open;
  LONG result = Resolve(call.key, &open);
  if (result == ERROR_SUCCESS) result = Require(open.rights, KEY_QUERY_VALUE);
  if (result == ERROR_SUCCESS) result = Live(*open.key);
  const ModelValue *value = nullptr;
  if (result == ERROR_SUCCESS) {
    value = open.key->FindValue(call.name.value_or(""));
    if (value == nullptr) result = ERROR_FILE_NOT_FOUND;
  }
  if (result != ERROR_SUCCESS) return Failure(result);

  Reply reply;
  if (call.type_given) reply.type = value->type;
  if (call.size_given) reply.size = static_cast<DWORD>(value->data.size());
  if (call.data_capacity.has_value()) {
    if (value->data.size() > *call.data_capacity) {
      reply.result = ERROR_MORE_DATA;
    } else {
      reply.data = Handed(*value, *call.data_capacity);
    }
  }
  return reply;
}

Reply RegistryModel::DeleteValue(const DeleteValueCall &call, Moment now) {
  Handle open;
  LONG result = Resolve(call.key, &open);
  if (result == ERROR_SUCCESS) result = Require(open.rights, KEY_SET_VALUE);
  if (result == ERROR_SUCCESS) result = Live(*open.key);
  size_t index = 0;
  if (result == ERROR_SUCCESS) {
    index = ValueIndex(*open.key, call.name.value_or(""));
    if (index == open.key->values.size()) result = ERROR_FILE_NOT_FOUND;
  }
  if (result != ERROR_SUCCESS) return Failure(result);
  open.key->values.erase(open.key->values.begin() + static_cast<std::ptrdiff_t>(index));
  open.key->last_write = now;
  return Reply();
}

bool RegistryModel::IsRootOrHive(const ModelKey &key) const {
  return &key == root_.get() || key.parent == root_.get();
}

// The rights of the handle do not matter here: deleting is checked against
// the key itself, and the store is writable.
Reply RegistryModel::DeleteKey(const DeleteKeyCall &call, Moment now) {
  if (!call.path.has_value()) return Failure(ERROR_INVALID_PARAMETER);
  std::vector<std::string> names;
  LONG result = SplitKeyPath(call.path, &names);
  Handle open;
  if (result == ERROR_SUCCESS) result = Resolve(call.key, &open);
  if (result == ERROR_SUCCESS) result = Live(*open.key);
  if (result != ERROR_SUCCESS) return Failure(result);
  const std::shared_ptr<ModelKey> target = Find(open.key, names);
  if (target == nullptr) return Failure(ERROR_FILE_NOT_FOUND);
  // The root, the hives and a key with subkeys stay.
  if (IsRootOrHive(*target) || !target->subkeys.empty()) return Failure(ERROR_ACCESS_DENIED);
  Detach(target, now);
  return Reply();
}

// NULL or "" empties the handle's key through the handle, which needs the
// rights to list and to delete values; a subkey goes whatever the handle's rights.
Reply RegistryModel::DeleteTree(const DeleteTreeCall &call, Moment now) {
  std::vector<std::string> names;
  LONG result = SplitKeyPath(call.path, &names);
  Handle open;
  if (result == ERROR_SUCCESS) result = Resolve(call.key, &open);
  if (result == ERROR_SUCCESS && names.empty()) {
    result = Require(open.rights, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE);
  }
  if (result == ERROR_SUCCESS) result = Live(*open.key);
  if (result != ERROR_SUCCESS) return Failure(result);
  return names.empty() ? Empty(open.key, now) : DeleteSubtree(open.key, names, now);
}

Reply RegistryModel::DeleteSubtree(const std::shared_ptr<ModelKey> &from,
                                   const std::vector<std::string> &names, Moment now) {
  const std::shared_ptr<ModelKey> target = Find(from, names);
  if (target == nullptr) return Failure(ERROR_FILE_NOT_FOUND);
  if (IsRootOrHive(*target)) return Failure(ERROR_ACCESS_DENIED);
  Detach(target, now);
  return Reply();
}

// The root's subkeys are hives, which stay.
Reply RegistryModel::Empty(const std::shared_ptr<ModelKey> &key, Moment now) {
  if (key == root_ && !key->subkeys.empty()) return Failure(ERROR_ACCESS_DENIED);
  if (key->subkeys.empty() && key->values.empty()) return Reply();
  for (auto &entry : key->subkeys) MarkDeleted(entry.second.get());
  key->subkeys.clear();
  key->values.clear();
  key->last_write = now;
  return Reply();
}

Reply RegistryModel::EnumKey(const EnumKeyCall &call) const {
  if (!call.name_capacity.has_value() || !call.name_length_given || call.reserved_given ||
      (call.class_capacity.has_value() && !call.class_length_given)) {
    return Failure(ERROR_INVALID_PARAMETER);
  }
  Handle open;
  LONG result = Resolve(call.key, &open);
  if (result == ERROR_SUCCESS) result = Require(open.rights, KEY_ENUMERATE_SUB_KEYS);
  if (result == ERROR_SUCCESS) result = Live(*open.key);
  const ModelKey *subkey = nullptr;
  if (result == ERROR_SUCCESS) {
    subkey = open.key->SubkeyAt(call.index);
    if (subkey == nullptr) result = ERROR_NO_MORE_ITEMS;
  }
  if (result != ERROR_SUCCESS) return Failure(result);

  // Nothing is written unless everything fits.
  if (subkey->name.size() + 1 > *call.name_capacity ||
      (call.class_capacity.has_value() && subkey->key_class.size() + 1 > *call.class_capacity)) {
    return Failure(ERROR_MORE_DATA);
  }
  Reply reply;
  reply.name = subkey->name;
  if (call.class_capacity.has_value()) reply.key_class = subkey->key_class;
  if (call.time_given) reply.last_write = subkey->last_write;
  return reply;
}

Reply RegistryModel::EnumValue(const EnumValueCall &call) const {
  if (!call.name_capacity.has_value() || !call.name_length_given || call.reserved_given ||
      (call.data_capacity.has_value() && !call.size_given)) {
    return Failure(ERROR_INVALID_PARAMETER);
  }
  Handle open;
  LONG result = Resolve(call.key, &open);
  if (result == ERROR_SUCCESS) result = Require(open.rights, KEY_QUERY_VALUE);
  if (result == ERROR_SUCCESS) result = Live(*open.key);
  if (result == ERROR_SUCCESS && call.index >= open.key->values.size()) {
    result = ERROR_NO_MORE_ITEMS;
  }
  if (result != ERROR_SUCCESS) return Failure(result);

  const ModelValue &value = open.key->values[call.index];
  Reply reply;
  // The type and the size needed are told even when a buffer is short.
  if (call.type_given) reply.type = value.type;
  if (call.size_given) reply.size = static_cast<DWORD>(value.data.size());
  if (value.name.size() + 1 > *call.name_capacity ||
      (call.data_capacity.has_value() && value.data.size() > *call.data_capacity)) {
    reply.result = ERROR_MORE_DATA;
    return reply;
  }
  reply.name = value.name;
  if (call.data_capacity.has_value()) reply.data = Handed(value, *call.data_capacity);
  return reply;
}

}  // namespace registry_fuzz
