// ApplyAsOneChange: the calls inside it share the store's outermost transaction.
#include <mutex>
#include <new>

#include "open_keys.h"
#include "registry_change.h"
#include "transaction.h"

namespace winreg {

LONG ApplyAsOneChange(const std::function<LONG()> &change) {
  try {
    OpenKeys &keys = OpenKeys::Instance();
    std::lock_guard lock(keys.mutex());
    OpenKey root;
    LONG result = keys.Resolve(HKEY_LOCAL_MACHINE, &root);
    if (result != ERROR_SUCCESS) return result;
    // Kept alive until the transaction ends, whatever the calls inside do.
    const std::shared_ptr<Store> store = root.store;
    if (!store->writable()) return change();  // nothing it does can change the store
    Transaction whole(*store, true);
    if (whole.result() != ERROR_SUCCESS) return whole.result();
    result = change();
    return result == ERROR_SUCCESS ? whole.Commit() : result;
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

}  // namespace winreg
