// The steps every call on an open key takes before its own work: the handle
// resolved and the right it needs checked, then the call's one transaction
// begun and the key found still there.
#ifndef REGISTRY_KEY_CALL_H
#define REGISTRY_KEY_CALL_H

#include <optional>

#include "key_tree.h"
#include "open_keys.h"
#include "transaction.h"

namespace winreg {

class KeyCall {
 public:
  // result() is ERROR_INVALID_HANDLE for a handle that is not open, and
  // ERROR_ACCESS_DENIED when it was opened without every one of `rights`.
  KeyCall(OpenKeys &keys, HKEY handle, REGSAM rights = 0);
  KeyCall(const KeyCall &) = delete;
  KeyCall &operator=(const KeyCall &) = delete;

  Result result() const { return result_; }
  const OpenKey &open() const { return open_; }
  Store &store() const { return *open_.store; }
  KeyId key() const { return open_.key; }
  KeyTree tree() const { return KeyTree(*open_.store); }

  // Begins the transaction, ending one begun before, and checks that the key
  // still exists (ERROR_KEY_DELETED). A change needs a store this user may
  // write (ERROR_ACCESS_DENIED).
  Result Begin(bool write);
  // Makes the change durable; only after Begin(true) succeeded.
  Result Commit() { return transaction_->Commit(); }

 private:
  OpenKey open_;
  Result result_;
  std::optional<Transaction> transaction_;
};

}  // namespace winreg

#endif
