// ApplyAsOneChange: the calls inside it share the store's outermost transaction.
#include <mutex>
#include <new>

#include "api_boundary.h"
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

  Result result() const { return result_; }
  Result Keep() {
    ended_ = true;
    return store_.EndChange(levels_, /*keep=*/true);
  }

 private:
  Store &store_;
  int levels_ = 0;
  Result result_;
  bool ended_ = false;
};

}  // namespace

// The calls inside answer for themselves: when `change` fails, the record
// stays as they left it; this boundary answers only what it did itself.
LONG ApplyAsOneChange(const std::function<LONG()> &change) {
  try {
    OpenKeys &keys = OpenKeys::Instance();
    std::lock_guard lock(keys.mutex());
    Answer(ERROR_SUCCESS);
    for (int attempt = 1;; ++attempt) {
      OpenKey root;
      const Result resolved = keys.Resolve(HKEY_LOCAL_MACHINE, &root);
      if (resolved.replaced_under_read() && attempt < kReadAttempts) continue;
      if (resolved != ERROR_SUCCESS) return Answer(resolved);
      // Kept alive until the transaction ends, whatever the calls inside do.
      const std::shared_ptr<Store> store = root.store;
      if (!store->writable()) return change();  // nothing it does can change the store
      ChangeScope whole(*store);
      if (whole.result().replaced_under_read() && attempt < kReadAttempts) continue;
      if (whole.result() != ERROR_SUCCESS) return Answer(whole.result());
      const LONG result = change();
      return result == ERROR_SUCCESS ? Answer(whole.Keep()) : result;
    }
  } catch (const std::bad_alloc &) {
    return Answer(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Answer(ERROR_REGISTRY_IO_FAILED);
  }
}

}  // namespace winreg
