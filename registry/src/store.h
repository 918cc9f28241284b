// The SQLite database that holds HKEY_LOCAL_MACHINE. Readers see the file as
// it was when they opened it (SQLite's immutable mode: no locks, no journal)
// and open it again once another file has taken its name. A writer makes the
// next version in a private copy under a lock of its own and renames it over
// the store, so that no reader ever waits for a writer, nor a writer for a
// reader.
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

 private:
  explicit Store(std::string folder);
  Connection &current() { return next_ != nullptr ? writer_ : reader_; }

  // The reader follows the file that now has the store's name.
  LONG Refresh();
  LONG OpenReader();
  LONG OpenFileForReading(const Fd &folder, const Fd &file, const struct stat &info);
  LONG OpenPrivateRollback(const Fd &file, const Fd &journal, const struct stat &info);
  LONG OpenEmpty();
  LONG OpenImmutable(const std::string &path);

  LONG BeginWrite();
  LONG OpenWriter();
  LONG CommitWrite();
  void DiscardWrite();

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
  Connection reader_;
  FileIdentity reader_file_;  // the file reader_ shows; {} when there is none
  std::unique_ptr<NextVersion> next_;  // while a write is open
  Connection writer_;                  // on next_'s file
  sqlite3_int64 changes_before_ = 0;   // writer_'s count when the write began
  int open_levels_ = 0;                // transactions begun and not yet ended
};

}  // namespace winreg

#endif
