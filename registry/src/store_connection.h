// The one SQLite connection this process has on the store: it reads the
// version that has the store's name, and every write borrows it to change the
// writer's copy (write_loan.h, which alone moves it between files).
//
// Invariants:
// - A file that has the store's name never changes (StoreWriter): a
//   connection on it reads its version consistently until a writer replaces
//   it and the change after that, durable, cuts it short; a read then fails (ESTALE)
//   rather than see zeros, and the API's boundary makes the call again on
//   the new version. A reader takes no lock, writes no journal and makes no temporary
//   file (sorts stay in memory): a user who may not write the folder reads
//   every key.
// - SQLite reads only descriptors opened here, after every folder from `/`
//   and the file itself passed their checks (fd_vfs.h).
// - No store file yet, or an empty one: an empty HKEY_LOCAL_MACHINE, in
//   memory. Reading creates nothing.
// - Once SQLite found damage, this connection keeps it (damage(), which the
//   store's health() tells) for the rest of its life.
//
// Steps of Follow, at the start of each outermost transaction: one lstat(2)
// of the store's name; when another file has it (or none did before): check
// the folders, open the file from the folder's descriptor, open a connection
// on the file's descriptor, check the schema.
//
// The store's folder stays open as its check found it: a write in this
// process starts from it rather than walking the folders again.
#ifndef REGISTRY_STORE_CONNECTION_H
#define REGISTRY_STORE_CONNECTION_H

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "connection.h"
#include "registry.h"
#include "statement_source.h"
#include "store_files.h"

namespace winreg {

class StoreConnection final : public StatementSource {
 public:
  explicit StoreConnection(std::string folder);
  StoreConnection(const StoreConnection &) = delete;
  StoreConnection &operator=(const StoreConnection &) = delete;

  // Shows the version that has the store's name now, opening it only when
  // another file has taken the name.
  Result Follow();
  // Shows nothing: a writer that must wait holds no version.
  void LetGo();
  // A connection cannot cross fork(); the child drops it unclosed.
  void Abandon();

  // Whether this process may change the store: root, or the owner of a
  // store that is its own.
  bool writable() const { return writable_; }
  // Whether a store file is shown, rather than the empty one in memory.
  bool shows_file() const { return shown_ != FileIdentity{}; }
  // Counts the connections opened: what they show differs.
  uint64_t connections_opened() const { return connections_opened_; }
  bool damaged() const { return damage_ != ERROR_SUCCESS; }
  // What the damage found answers, with the file.
  const Result &damage() const { return damage_; }

  sqlite3_stmt *Statement(const char *sql, Result *failure) override;
  Result Check(int rc) override;
  Result Exec(const char *sql) { return Check(db_.Exec(sql)); }
  sqlite3_int64 total_changes() const { return sqlite3_total_changes64(db_.db()); }

  // The store's folder as the latest check found it; not open when it did
  // not exist.
  const Fd &folder() const { return folder_fd_; }

  // For a write's loan (write_loan.h) only.
  // The file whose bytes the connection shows; {} for none, or a copy no
  // longer the same as any file.
  FileIdentity shown() const { return shown_; }
  // Whether the connection may be pointed at a copy to write it.
  bool writes() const { return db_.is_open() && db_writes_; }
  // Points the open connection at `file`, keeping its cache and statements:
  // only for a file of the very bytes it shows. False when it cannot.
  bool Swap(const Fd &file);
  // What the connection now shows, the copy done with.
  void Shows(FileIdentity file);
  // A new connection on a copy, for writing.
  Result OpenOnCopy(const Fd &copy);
  // The copy is empty (given the schema) or the store's own.
  Result VerifyCopy(const Fd &copy);
  // For a copy of a file no writer of ours made.
  Result CheckWhole();
  // A copy committed to, most of whose pages are free (a store that lost
  // most of its entries), is written again without them.
  Result CompactIfMostlyFree(const Fd &copy);
  // Undoes an open transaction; a connection that cannot is closed.
  void RollBackIfOpen();
  // Failures of the system while the connection is on a copy name the copy.
  void set_copy_path(const std::string &path) { copy_path_ = path; }

 private:
  Result OpenCurrent();
  Result OpenOnFd(const Fd &file, bool immutable);
  Result OpenEmpty();
  Result Verify(const Fd &file, bool writer);
  Result CreateSchema();
  Result MarkDamaged();

  std::string folder_;
  std::string file_;
  Fd folder_fd_;  // checked when the file was opened; not open while it did not exist
  Connection db_;
  FileIdentity shown_;      // the file db_ shows; {} when there is none
  bool db_writes_ = false;  // db_ may be pointed at a new version to write it
  std::string copy_path_;   // the writer's copy db_ shows; empty when none
  bool writable_ = false;
  Result damage_ = ERROR_SUCCESS;  // SQLite found damage
  uint64_t connections_opened_ = 0;
};

}  // namespace winreg

#endif
