// One logical change, or one consistent read: rolled back unless committed.
#ifndef REGISTRY_TRANSACTION_H
#define REGISTRY_TRANSACTION_H

#include "store.h"

namespace winreg {

class Transaction {
 public:
  Transaction(Store &store, bool write)
      : store_(store),
        result_(store.health() != ERROR_SUCCESS ? store.CheckHealth() : store.Begin(write)) {}
  ~Transaction() {
    if (!committed_ && result_ == ERROR_SUCCESS) store_.Rollback();
  }
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  LONG result() const { return result_; }
  LONG Commit() {
    committed_ = true;
    return store_.Commit();
  }

 private:
  Store &store_;
  LONG result_;
  bool committed_ = false;
};

}  // namespace winreg

#endif
