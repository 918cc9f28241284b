#include "key_call.h"

namespace winreg {

KeyCall::KeyCall(OpenKeys &keys, HKEY handle, REGSAM rights)
    : result_(keys.Resolve(handle, &open_)) {
  if (result_ == ERROR_SUCCESS && (open_.access & rights) != rights) result_ = ERROR_ACCESS_DENIED;
}

Result KeyCall::Begin(bool write) {
  if (write && !open_.store->writable()) return ERROR_ACCESS_DENIED;
  transaction_.reset();
  transaction_.emplace(*open_.store, write);
  const Result result = transaction_->result();
  return result != ERROR_SUCCESS ? result : tree().Exists(open_.key);
}

}  // namespace winreg
