// The process's open key handles and the stores they refer to.
#ifndef REGISTRY_OPEN_KEYS_H
#define REGISTRY_OPEN_KEYS_H

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "call_lock.h"
#include "key_tree.h"
#include "listing.h"
#include "store.h"

namespace winreg {

struct OpenKey {
  std::shared_ptr<Store> store;
  KeyId key = kRootKey;
  REGSAM access = 0;
  std::shared_ptr<Listings> listings;  // shared by the copies of one handle
};

class OpenKeys {
 public:
  // One per process; every API call holds its lock throughout, and a change
  // made of several calls holds it around them all.
  static OpenKeys &Instance();
  CallLock &mutex() { return mutex_; }

  // What a handle refers to. HKEY_LOCAL_MACHINE is the root of the store
  // WINREG_DIR names now; a handle the table does not hold is invalid.
  Result Resolve(HKEY handle, OpenKey *open);
  // A new handle to `key`, with listings of its own.
  HKEY Add(std::shared_ptr<Store> store, KeyId key, REGSAM access);
  Result Close(HKEY handle);

 private:
  std::shared_ptr<Store> StoreIn(const std::string &folder);
  void ForgetParentsStores();
  void CloseUnusedStores(const std::string &current);

  CallLock mutex_;
  pid_t owner_ = 0;
  std::map<std::string, std::shared_ptr<Store>> stores_;
  std::unordered_map<uintptr_t, OpenKey> handles_;
  std::shared_ptr<Listings> root_listings_ = std::make_shared<Listings>();
  uintptr_t next_handle_ = 0x1000;
};

}  // namespace winreg

#endif
