// A write borrows the process's one connection (store_connection.h) for as
// long as it is open: the one place that moves the connection onto the
// writer's copy and gives it back.
//
// Steps, in this order:
//   Begin:   the writer takes the lock and copies the store (the connection
//            lets go of its version first if the writer must wait); the
//            connection moves onto the copy, keeping its cache and statements
//            when it showed the very file copied, else opening afresh there;
//            BEGIN; the copy is checked whole when no writer of ours made the
//            store.
//   (the calls change the copy through the connection)
//   Commit:  COMMIT; when nothing changed, the connection goes back to the
//            store it copied and nothing is published; else the copy is
//            written again compact when most of its pages are free, and the writer
//            publishes (sync, rename, sync) and the connection reads the
//            published file through a read-only descriptor, never opening it
//            again by name.
//   Discard: ROLLBACK, and the connection goes back to the store it copied.
// A connection that cannot go back lets go: the next call follows the store.
#ifndef REGISTRY_WRITE_LOAN_H
#define REGISTRY_WRITE_LOAN_H

#include <string>

#include "result.h"
#include "store_connection.h"
#include "store_writer.h"

namespace winreg {

class WriteLoan {
 public:
  explicit WriteLoan(StoreConnection &connection) : connection_(connection) {}
  WriteLoan(const WriteLoan &) = delete;
  WriteLoan &operator=(const WriteLoan &) = delete;

  // The connection is on the copy, in a transaction, when this succeeds;
  // otherwise it is back on the store.
  Result Begin(const std::string &folder);
  Result Commit();
  void Discard();
  // After fork(): the writer lets go of its files untouched.
  void Abandon() { writer_.Abandon(); }

 private:
  Result MoveOntoCopy();
  void GiveBack();

  StoreConnection &connection_;
  StoreWriter writer_;
  sqlite3_int64 changes_before_ = 0;  // the connection's count when the write began
};

}  // namespace winreg

#endif
