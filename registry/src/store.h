// The SQLite database that holds HKEY_LOCAL_MACHINE. A file that is the
// store never changes: readers see it through a descriptor of their own,
// with no lock and no journal, and open the store again once another file
// has taken its name. A writer makes the next version in a private copy
// under a lock of its own and renames it over the store, so that no reader
// ever waits for a writer, nor a writer for a reader.
#ifndef REGISTRY_STORE_H
#define REGISTRY_STORE_H

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "connection.h"
#include "next_version.h"
#include "registry.h"
#include "store_files.h"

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
  // Commit releases and Rollback undoes, so one failed call inside a larger
  // change undoes only itself. The outermost write is one new version of
  // the file, on disk when Commit returns.
  LONG Begin(bool write);
  LONG Commit();
  void Rollback();

  // A change of several calls. With a store to read, its transaction begins
  // at once; without one, at its first write, so that a change that writes
  // nothing creates nothing. `*levels_before` goes back to EndChange, which
  // keeps or undoes what the change did.
  LONG BeginChange(int *levels_before);
  LONG EndChange(int levels_before, bool keep);

 private:
  explicit Store(std::string folder);

  // The connection follows the file that now has the store's name.
  LONG Refresh();
  LONG OpenReader();
  LONG OpenFileForReading(const Fd &folder, const Fd &file, const struct stat &info);
  LONG OpenPrivateRollback(const Fd &file, const Fd &journal, const struct stat &info);
  LONG OpenEmpty();
  LONG OpenOnFd(const Fd &file, bool immutable);

  LONG BeginWrite();
  LONG BeginPendingChange();
  LONG CommitWrite();
  void DiscardWrite();
  // Back to reading the store the write began from.
  void ReadSourceAgain();

  LONG Verify(bool writer);
  LONG CheckIntegrity();
  LONG CreateSchema();
  LONG Exec(const char *sql);

  std::string folder_;
  std::string file_;
  pid_t owner_;
  LONG health_ = ERROR_SUCCESS;
  // SQLite found damage; inside a change this is told when the change ends,
  // so that the calls inside keep this store.
  bool damaged_ = false;
  bool writable_ = false;
  uint64_t generation_ = 0;
  // Reads, and writes while a write is open. A writer's connection stays
  // across the versions it makes, with its statements.
  Connection db_;
  FileIdentity shown_;  // the file db_ shows; {} when there is none
  bool db_writes_ = false;  // db_ may be pointed at a new version to write it
  std::unique_ptr<NextVersion> next_;  // while a write is open
  sqlite3_int64 changes_before_ = 0;   // db_'s count when the write began
  int open_levels_ = 0;                // transactions begun and not yet ended
  bool change_pending_ = false;        // a change whose transaction waits for its first write
};

}  // namespace winreg

#endif
