// One logical change, or one consistent read: rolled back unless committed.
#ifndef REGISTRY_TRANSACTION_H
#define REGISTRY_TRANSACTION_H

#include "store.h"

namespace winreg {

class Transaction {
 public:
  Transaction(Store &store, bool write) : store_(store), result_(Begun(store, write)) {}
  ~Transaction() {
    if (!committed_ && result_ == ERROR_SUCCESS) store_.Rollback();
  }
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  const Result &result() const { return result_; }
  Result Commit() {
    committed_ = true;
    return store_.Commit();
  }

 private:
  static Result Begun(Store &store, bool write) {
    Result health = store.health();
    return health != ERROR_SUCCESS ? health : store.Begin(write);
  }

  Store &store_;
  Result result_;
  bool committed_ = false;
};

}  // namespace winreg

#endif
