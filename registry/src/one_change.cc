// ApplyAsOneChange: the calls inside it share the store's outermost transaction.
#include <mutex>
#include <new>

#include "open_keys.h"
#include "registry_change.h"
#include "store.h"

namespace winreg {
namespace {

// Undone unless kept, also when the change throws.
class ChangeScope {
 public:
  explicit ChangeScope(Store &store) : store_(store), result_(store.BeginChange(&levels_)) {}
  ~ChangeScope() {
    if (!ended_ && result_ == ERROR_SUCCESS) store_.EndChange(levels_, /*keep=*/false);
  }
  ChangeScope(const ChangeScope &) = delete;
  ChangeScope &operator=(const ChangeScope &) = delete;

  LONG result() const { return result_; }
  LONG Keep() {
    ended_ = true;
    return store_.EndChange(levels_, /*keep=*/true);
  }

 private:
  Store &store_;
  int levels_ = 0;
  LONG result_;
  bool ended_ = false;
};

}  // namespace

LONG ApplyAsOneChange(const std::function<LONG()> &change) {
  try {
    OpenKeys &keys = OpenKeys::Instance();
    std::lock_guard lock(keys.mutex());
    ForgetStoreProblem();
    OpenKey root;
    LONG result = keys.Resolve(HKEY_LOCAL_MACHINE, &root);
    if (result != ERROR_SUCCESS) return result;
    // Kept alive until the transaction ends, whatever the calls inside do.
    const std::shared_ptr<Store> store = root.store;
    if (!store->writable()) return change();  // nothing it does can change the store
    ChangeScope whole(*store);
    if (whole.result() != ERROR_SUCCESS) return whole.result();
    result = change();
    return result == ERROR_SUCCESS ? whole.Keep() : result;
  } catch (const std::bad_alloc &) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    return ERROR_REGISTRY_IO_FAILED;
  }
}

}  // namespace winreg
