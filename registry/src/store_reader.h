// The reading side of the store: the one connection this process reads the
// store with, always on the version that has the store's name.
//
// Invariants:
// - A file that has the store's name never changes (StoreWriter): a
//   connection on it reads its version consistently for as long as it is
//   held. A reader takes no lock, writes no journal and makes no temporary
//   file (sorts stay in memory): a user who may not write the folder reads
//   every key.
// - SQLite reads only descriptors opened here, after every folder from `/`
//   and the file itself passed their checks (fd_vfs.h).
// - No store file yet, or an empty one: an empty HKEY_LOCAL_MACHINE, in
//   memory. Reading creates nothing.
// - Once SQLite found damage, this reader says so (health()) for the rest of
//   its life.
//
// Steps of Follow, at the start of each outermost transaction: one lstat(2)
// of the store's name; when another file has it (or none did before): check
// the folders, open the file from the folder's descriptor, open a connection
// on the file's descriptor, check the schema.
//
// A write borrows the connection: BeginOnCopy points it at the writer's copy
// (keeping its cache and statements when it showed the very file copied) and
// begins the transaction there; ShowPublished, ShowSource or DiscardCopy give
// it back on the store's current version, or close it.
#ifndef REGISTRY_STORE_READER_H
#define REGISTRY_STORE_READER_H

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "connection.h"
#include "registry.h"
#include "statement_source.h"
#include "store_files.h"
#include "store_writer.h"

namespace winreg {

class StoreReader final : public StatementSource {
 public:
  explicit StoreReader(std::string folder);
  StoreReader(const StoreReader &) = delete;
  StoreReader &operator=(const StoreReader &) = delete;

  // Shows the version that has the store's name now, opening it only when
  // another file has taken the name.
  LONG Follow();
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
  bool damaged() const { return damaged_; }
  const std::optional<StoreProblem> &problem() const { return problem_; }
  void RememberProblem();

  sqlite3_stmt *Statement(const char *sql) override;
  LONG Check(int rc) override;
  LONG health() const override { return damaged_ ? ERROR_BADDB : ERROR_SUCCESS; }
  LONG Exec(const char *sql) { return Check(db_.Exec(sql)); }
  sqlite3_int64 total_changes() const { return sqlite3_total_changes64(db_.db()); }

  // Writing on `writer`'s copy.
  LONG BeginOnCopy(const StoreWriter &writer);
  LONG CheckWhole();
  LONG ShowPublished(const StoreWriter &writer);
  void ShowSource(const StoreWriter &writer);
  void DiscardCopy(const StoreWriter &writer);

 private:
  LONG OpenCurrent();
  LONG OpenOnFd(const Fd &file, bool immutable);
  LONG OpenEmpty();
  LONG Verify(bool writer);
  LONG CreateSchema();
  LONG MarkDamaged();

  std::string folder_;
  std::string file_;
  Connection db_;
  FileIdentity shown_;      // the file db_ shows; {} when there is none
  bool db_writes_ = false;  // db_ may be pointed at a new version to write it
  std::string copy_path_;   // the writer's copy db_ shows; empty when none
  bool writable_ = false;
  bool damaged_ = false;  // SQLite found damage
  std::optional<StoreProblem> problem_;  // why the store cannot be used, when known
  uint64_t connections_opened_ = 0;
};

}  // namespace winreg

#endif
