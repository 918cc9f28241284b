// The SQLite database that holds HKEY_LOCAL_MACHINE, as this process reads
// and changes it: the transactions of the API's calls, over the process's one
// StoreConnection, which a write borrows while it is open (write_loan.h).
//
// Invariants:
// - An outermost transaction begins with the connection's Follow (a read) or a
//   writer's Start (a write), and sees one version of the store throughout.
// - Inside a transaction, nested ones are savepoints, so that one failed
//   call undoes only itself. Damage found inside is told when the outermost
//   transaction ends, so that the calls inside keep this store.
// - The outermost write is one new version of the file, on disk when Commit
//   returns; a write that changed nothing leaves the store as it was.
//
// An outermost write is a WriteLoan of the connection from Begin to Commit
// or Rollback; its steps are in write_loan.h.
//
// Kept only for these callers:
// - The deferred first change (BeginChange on a store that does not exist
//   yet begins its transaction at its first write, so that a change that
//   writes nothing creates nothing): kest_conf, which runs at every
//   installation and must create nothing when its keys are there already,
//   and `reg import` of a file that changes nothing.
// - Generation(): the enumeration cache (listing.h), for `reg query`,
//   `reg export` and any program walking a key by index.
// - owner() and Abandon(): fork() safety, for a program that uses this
//   library and forks while another thread calls, or calls in the child
//   (open_keys.cc drops the parent's stores there unused). None of our
//   programs forks after a call.
#ifndef REGISTRY_STORE_H
#define REGISTRY_STORE_H

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "registry.h"
#include "statement_source.h"
#include "result.h"
#include "store_connection.h"
#include "write_loan.h"

namespace winreg {

// The folder named by WINREG_DIR, or the machine-wide default.
std::string StoreFolder();

class Store final : public StatementSource {
 public:
  // Opens the store in `folder`; reading creates nothing. Never null; a
  // store that cannot be used answers every call with health().
  static std::shared_ptr<Store> Open(const std::string &folder);
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  const std::string &folder() const { return folder_; }
  pid_t owner() const { return owner_; }
  // ERROR_SUCCESS, or why nothing can be done with this store: every later
  // call on an unusable store tells why as the first one did.
  Result health() const {
    return connection_.damaged() && open_levels_ == 0 ? connection_.damage() : health_;
  }
  bool writable() const { return connection_.writable(); }
  // Changes whenever what a reader of this store sees may have changed:
  // another file opened, or a change of this process made or undone.
  uint64_t Generation() const { return connection_.connections_opened() + changes_made_; }

  // A connection cannot cross fork(); the child drops it unclosed.
  void Abandon();

  Result Check(int rc) override { return connection_.Check(rc); }
  sqlite3_stmt *Statement(const char *sql, Result *failure) override {
    return connection_.Statement(sql, failure);
  }

  // Transactions nest: inside an open one, Begin sets a savepoint that
  // Commit releases and Rollback undoes.
  Result Begin(bool write);
  Result Commit();
  void Rollback();

  // A change of several calls. With a store to read, its transaction begins
  // at once; without one, at its first write. `*levels_before` goes back to
  // EndChange, which keeps or undoes what the change did.
  Result BeginChange(int *levels_before);
  Result EndChange(int levels_before, bool keep);

 private:
  explicit Store(std::string folder);

  Result BeginWrite();
  Result BeginPendingChange();
  static Result Lasting(const Result &opened);
  Result CommitWrite();
  void DiscardWrite();
  Result Run(const char *sql);

  std::string folder_;
  pid_t owner_;
  Result health_ = ERROR_SUCCESS;
  // Reads, and writes while a write borrows it. It stays across the versions
  // this process makes, with its statements.
  StoreConnection connection_;
  std::unique_ptr<WriteLoan> write_;  // while a write is open
  uint64_t changes_made_ = 0;         // writes ended, and savepoints of writes
  int open_levels_ = 0;               // transactions begun and not yet ended
  // The connection's count of changes when each savepoint inside was set.
  std::vector<sqlite3_int64> changes_at_level_;
  bool change_pending_ = false;          // a change whose transaction waits for its first write
};

}  // namespace winreg

#endif
