// A small in-memory registry: what each call must do to HKEY_LOCAL_MACHINE
// of a writable store, and what it must hand back.
#ifndef REGISTRY_FUZZ_REGISTRY_MODEL_H
#define REGISTRY_FUZZ_REGISTRY_MODEL_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calls.h"

namespace registry_fuzz {

struct ModelValue {
  std::string name;  // first spelling
  std::string folded;
  DWORD type = REG_NONE;
  std::string data;
};

struct ModelKey {
  std::string name;  // first spelling
  std::string key_class;
  ModelKey *parent = nullptr;  // none for the root and for a deleted key
  // By folded name, which is also the order they are enumerated in.
  std::map<std::string, std::shared_ptr<ModelKey>> subkeys;
  std::vector<ModelValue> values;  // in the order they were first set
  Moment last_write;
  bool deleted = false;

  const ModelValue *FindValue(const std::string &value_name) const;
  const ModelKey *SubkeyAt(size_t index) const;
};

class RegistryModel {
 public:
  RegistryModel();

  // Each takes the call's arguments; a call that opens a key also takes the
  // handle the store issued, which becomes the model's handle to that key.
  // `now` is when a change happened.
  Reply CreateKey(const CreateKeyCall &call, HKEY issued, Moment now);
  Reply OpenKey(const OpenKeyCall &call, HKEY issued);
  Reply CloseKey(HKEY key);
  Reply SetValue(const SetValueCall &call, Moment now);
  Reply QueryValue(const QueryValueCall &call) const;
  Reply DeleteValue(const DeleteValueCall &call, Moment now);
  Reply DeleteKey(const DeleteKeyCall &call, Moment now);
  Reply DeleteTree(const DeleteTreeCall &call, Moment now);
  Reply EnumKey(const EnumKeyCall &call) const;
  Reply EnumValue(const EnumValueCall &call) const;

  // For choosing arguments and reading the store back.
  size_t handle_count() const { return handles_.size(); }
  HKEY handle(size_t index) const;
  const std::vector<HKEY> &closed_handles() const { return closed_; }
  bool IsOpen(HKEY key) const { return handles_.count(key) != 0; }
  // The key a handle refers to, deleted or not; null for an unusable handle.
  const ModelKey *KeyOf(HKEY key) const;

 private:
  struct Handle {
    std::shared_ptr<ModelKey> key;
    REGSAM rights = 0;
  };
  LONG Resolve(HKEY key, Handle *handle) const;
  Reply Open(HKEY issued, std::shared_ptr<ModelKey> key, REGSAM desired);
  // The root and the hives right under it are never deleted.
  bool IsRootOrHive(const ModelKey &key) const;
  Reply DeleteSubtree(const std::shared_ptr<ModelKey> &from, const std::vector<std::string> &names,
                      Moment now);
  Reply Empty(const std::shared_ptr<ModelKey> &key, Moment now);

  std::shared_ptr<ModelKey> root_;
  std::map<HKEY, Handle> handles_;
  std::vector<HKEY> closed_;
};

}  // namespace registry_fuzz

#endif
