#include "open_keys.h"

#include <pthread.h>
#include <unistd.h>

#include <iterator>

namespace winreg {
namespace {

constexpr uintptr_t kHandleStep = 4;

bool IsPredefined(HKEY handle) {
  const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  return value >= 0x80000000U && value <= 0x80000006U;
}

}  // namespace

OpenKeys &OpenKeys::Instance() {
  static OpenKeys *instance = [] {
    auto *keys = new OpenKeys;  // outlives every static destructor
    // fork() copies the lock as it is at that moment: held across it, no call
    // of another thread is half done in the child, which would wait forever.
    pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                   [] { Instance().mutex_.unlock(); });
    return keys;
  }();
  return *instance;
}

void OpenKeys::ForgetParentsStores() {
  for (auto &entry : stores_) entry.second->Abandon();
  stores_.clear();
  owner_ = getpid();
}

// A process that names another WINREG_DIR keeps no connection to a store
// that no handle refers to any more.
void OpenKeys::CloseUnusedStores(const std::string &current) {
  for (auto entry = stores_.begin(); entry != stores_.end();) {
    const bool unused = entry->first != current && entry->second.use_count() == 1;
    entry = unused ? stores_.erase(entry) : std::next(entry);
  }
}

std::shared_ptr<Store> OpenKeys::StoreIn(const std::string &folder) {
  if (owner_ != getpid()) ForgetParentsStores();
  CloseUnusedStores(folder);
  std::shared_ptr<Store> &store = stores_[folder];
  // A store that could not be used is tried again: the writer that held it
  // busy may be done, the file put back.
  if (store == nullptr || store->health() != ERROR_SUCCESS) {
    store = Store::Open(folder);
  }
  return store;
}

Result OpenKeys::Resolve(HKEY handle, OpenKey *open) {
  if (handle == HKEY_LOCAL_MACHINE) {
    open->store = StoreIn(StoreFolder());
    open->key = kRootKey;
    open->access = open->store->writable() ? KEY_ALL_ACCESS : KEY_READ;
    open->listings = root_listings_;
  } else {
    if (IsPredefined(handle)) return ERROR_INVALID_HANDLE;
    auto found = handles_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == handles_.end()) return ERROR_INVALID_HANDLE;
    if (found->second.store->owner() != getpid()) {
      found->second.store = StoreIn(found->second.store->folder());
    }
    *open = found->second;
  }
  return open->store->health();
}

HKEY OpenKeys::Add(std::shared_ptr<Store> store, KeyId key, REGSAM access) {
  next_handle_ += kHandleStep;  // never reused, so a closed handle stays invalid
  handles_.emplace(next_handle_,
                   OpenKey{std::move(store), key, access, std::make_shared<Listings>()});
  return reinterpret_cast<HKEY>(next_handle_);
}

Result OpenKeys::Close(HKEY handle) {
  if (handle == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return handles_.erase(reinterpret_cast<uintptr_t>(handle)) == 1 ? ERROR_SUCCESS
                                                                   : ERROR_INVALID_HANDLE;
}

}  // namespace winreg
