// The SQLite database that holds HKEY_LOCAL_MACHINE, as this process reads
// it, and the transactions that change it through a StoreWriter.
//
// Reading, invariants:
// - A file that has the store's name never changes (StoreWriter). A reader
//   takes no lock, writes no journal and makes no temporary file (sorts stay
//   in memory): a user who may not write the folder reads every key.
// - SQLite reads only descriptors opened here, after every folder from `/`
//   and the file itself passed their checks (fd_vfs.h).
// - No store file yet, or an empty one: an empty HKEY_LOCAL_MACHINE, in
//   memory. Reading creates nothing.
// Reading, steps: at the start of each outermost transaction one lstat(2) of
// the store's name; when another file has it (or none did before): check the
// folders, open the file, open a connection on its descriptor, check the
// schema. A held connection reads its version consistently meanwhile.
//
// Writing, steps: the outermost write transaction is one new version made
// by a StoreWriter (lock, copy, compare the copy's sum). The connection lets
// go of its version if the writer must wait, then is pointed at the copy,
// keeping its cache and statements when it showed the very file copied; the
// copy is checked whole with integrity_check when no writer of ours made the
// store, changed, committed and published (sync, rename, sync). A write that
// changed nothing leaves the store as it was.
// Inside a write, nested transactions are savepoints, so that one failed
// call undoes only itself. A change of several calls (ApplyAsOneChange) on a
// store that does not exist yet begins its transaction at its first write,
// so that a change that writes nothing creates nothing.
#ifndef REGISTRY_STORE_H
#define REGISTRY_STORE_H

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "connection.h"
#include "registry.h"
#include "store_files.h"
#include "store_writer.h"

namespace winreg {

// The folder named by WINREG_DIR, or the machine-wide default.
std::string StoreFolder();

class Store {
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
  LONG health() const { return damaged_ && open_levels_ == 0 ? ERROR_BADDB : health_; }
  // health(), its reason recorded again for the call that asks: a later call
  // on an unusable store tells why as the first one did.
  LONG CheckHealth();
  // Whether this process may change the store: root, or the owner of a
  // store that is its own.
  bool writable() const { return writable_; }
  // Changes whenever what a reader of this store sees may have changed:
  // another file opened, or a change of this process made or undone.
  uint64_t Generation() const { return generation_; }

  // A connection cannot cross fork(); the child drops it unclosed.
  void Abandon();

  // Maps an SQLite result to a registry result; damage is remembered.
  LONG Check(int rc);
  sqlite3_stmt *Statement(const char *sql);

  // Transactions nest: inside an open one, Begin sets a savepoint that
  // Commit releases and Rollback undoes. The outermost write is one new
  // version of the file, on disk when Commit returns.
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

  // Reading.
  LONG Follow();
  LONG OpenCurrent();
  LONG OpenOnFd(const Fd &file, bool immutable);
  LONG OpenEmpty();
  LONG Verify(bool writer);
  LONG CreateSchema();
  void LetGo();
  void RememberProblem();

  // Writing.
  LONG BeginWrite();
  LONG BeginPendingChange();
  LONG CommitWrite();
  LONG CheckIntegrity();
  void DiscardWrite();
  void ReadSourceAgain();

  LONG Exec(const char *sql);

  std::string folder_;
  std::string file_;
  pid_t owner_;
  LONG health_ = ERROR_SUCCESS;
  // SQLite found damage; inside a change this is told when the change ends,
  // so that the calls inside keep this store.
  bool damaged_ = false;
  std::optional<StoreProblem> problem_;  // why health() is not ERROR_SUCCESS, when known
  bool writable_ = false;
  uint64_t generation_ = 0;
  // Reads, and writes while a write is open. A writer's connection stays
  // across the versions it makes, with its statements.
  Connection db_;
  FileIdentity shown_;  // the file db_ shows; {} when there is none
  bool db_writes_ = false;  // db_ may be pointed at a new version to write it
  std::unique_ptr<StoreWriter> writer_;  // while a write is open
  sqlite3_int64 changes_before_ = 0;     // db_'s count when the write began
  int open_levels_ = 0;                  // transactions begun and not yet ended
  bool change_pending_ = false;          // a change whose transaction waits for its first write
};

}  // namespace winreg

#endif
