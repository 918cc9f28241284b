// The SQLite database that holds HKEY_LOCAL_MACHINE, as this process reads
// and changes it: the transactions of the API's calls, over a StoreReader
// (the connection, on the current version) and a StoreWriter (the next
// version, while a write is open).
//
// Invariants:
// - An outermost transaction begins with the reader's Follow (a read) or a
//   writer's Start (a write), and sees one version of the store throughout.
// - Inside a transaction, nested ones are savepoints, so that one failed
//   call undoes only itself. Damage found inside is told when the outermost
//   transaction ends, so that the calls inside keep this store.
// - The outermost write is one new version of the file, on disk when Commit
//   returns; a write that changed nothing leaves the store as it was.
//
// Steps of an outermost write: the writer takes the lock and copies the
// store (the reader lets go of its version if the writer must wait); the
// reader's connection moves to the copy and begins there; the copy is checked
// whole when no writer of ours made the store; the calls change it; Commit:
// SQLite commits, the writer publishes (sync, rename, sync), and the
// connection reads the new store. After a write that changed nothing the
// connection goes back to the store it copied, and nothing is published.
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

#include "registry.h"
#include "statement_source.h"
#include "store_reader.h"
#include "store_writer.h"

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
  // ERROR_SUCCESS, or why nothing can be done with this store.
  LONG health() const override {
    return reader_.damaged() && open_levels_ == 0 ? ERROR_BADDB : health_;
  }
  // health(), its reason recorded again for the call that asks: a later call
  // on an unusable store tells why as the first one did.
  LONG CheckHealth();
  bool writable() const { return reader_.writable(); }
  // Changes whenever what a reader of this store sees may have changed:
  // another file opened, or a change of this process made or undone.
  uint64_t Generation() const { return reader_.connections_opened() + changes_made_; }

  // A connection cannot cross fork(); the child drops it unclosed.
  void Abandon();

  LONG Check(int rc) override { return reader_.Check(rc); }
  sqlite3_stmt *Statement(const char *sql) override { return reader_.Statement(sql); }

  // Transactions nest: inside an open one, Begin sets a savepoint that
  // Commit releases and Rollback undoes.
  LONG Begin(bool write);
  LONG Commit();
  void Rollback();

  // A change of several calls. With a store to read, its transaction begins
  // at once; without one, at its first write. `*levels_before` goes back to
  // EndChange, which keeps or undoes what the change did.
  LONG BeginChange(int *levels_before);
  LONG EndChange(int levels_before, bool keep);

 private:
  explicit Store(std::string folder);

  LONG BeginWrite();
  LONG BeginPendingChange();
  LONG CommitWrite();
  void DiscardWrite();
  void EndWrite();

  std::string folder_;
  pid_t owner_;
  LONG health_ = ERROR_SUCCESS;
  // Reads, and writes while a write is open. Its connection stays across the
  // versions this process makes, with its statements.
  StoreReader reader_;
  std::unique_ptr<StoreWriter> writer_;  // while a write is open
  sqlite3_int64 changes_before_ = 0;     // the connection's count when the write began
  uint64_t changes_made_ = 0;            // writes ended, and savepoints of writes
  int open_levels_ = 0;                  // transactions begun and not yet ended
  bool change_pending_ = false;          // a change whose transaction waits for its first write
};

}  // namespace winreg

#endif
