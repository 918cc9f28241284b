#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fd_vfs.h"
#include "query.h"
#include "registry_store.h"

namespace winreg {
namespace {

constexpr char kDefaultFolder[] = "/var/lib/winreg";
constexpr sqlite3_int64 kApplicationId = 0x57524547;  // "WREG"
constexpr sqlite3_int64 kSchemaVersion = 1;

constexpr const char *kSchema[] = {
    "PRAGMA application_id = 1465009479",  // kApplicationId
    "PRAGMA user_version = 1",             // kSchemaVersion
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a stale handle stays stale
    " parent INTEGER REFERENCES keys(id),"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " class BLOB NOT NULL DEFAULT x'',"
    " last_write INTEGER NOT NULL,"
    " UNIQUE(parent, folded))",
    "CREATE TABLE key_values("
    " key INTEGER NOT NULL REFERENCES keys(id),"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, folded))",
    "INSERT INTO keys(id, parent, name, folded, last_write) VALUES(1, NULL, x'', x'', 0)",
};

// Empty: nothing in it yet, as a new file or one whose first write never finished.
constexpr char kEmptyProbe[] =
    "SELECT NOT EXISTS (SELECT 1 FROM sqlite_schema)"
    " AND (SELECT application_id FROM pragma_application_id) = 0"
    " AND (SELECT user_version FROM pragma_user_version) = 0,"
    " (SELECT application_id FROM pragma_application_id),"
    " (SELECT user_version FROM pragma_user_version),"
    " (SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('keys', 'key_values'))";

}  // namespace

std::string StoreFolder() {
  const char *folder = std::getenv("WINREG_DIR");
  return folder != nullptr && *folder != '\0' ? folder : kDefaultFolder;
}

std::string StoreFilePath() { return StoreFolder() + "/" + kStoreName; }

std::shared_ptr<Store> Store::Open(const std::string &folder) {
  std::shared_ptr<Store> store(new Store(folder));
  store->health_ = store->Follow();
  if (store->health_ != ERROR_SUCCESS) store->RememberProblem();
  return store;
}

Store::Store(std::string folder)
    : folder_(std::move(folder)), file_(folder_ + "/" + kStoreName), owner_(getpid()) {}

Store::~Store() = default;

void Store::Abandon() {
  db_.Abandon();
  if (writer_ != nullptr) writer_->Abandon();
  writer_.reset();
  open_levels_ = 0;
  health_ = ERROR_INVALID_HANDLE;
}

// One stat(2) when nothing changed; the file is opened again when another
// one has taken its name.
LONG Store::Follow() {
  struct stat info;
  const FileIdentity now = lstat(file_.c_str(), &info) == 0 ? IdentityOf(info)
                           : errno == ENOENT                ? FileIdentity{}
                                                            : FileIdentity{0, 1};  // unknown
  if (db_.is_open() && now == shown_) return ERROR_SUCCESS;
  const LONG result = OpenCurrent();
  if (result != ERROR_SUCCESS) db_.Close();
  return result;
}

LONG Store::OpenCurrent() {
  db_.Close();
  shown_ = {};
  Fd folder;
  struct stat folder_info;
  LONG result = OpenTrustedFolder(folder_, &folder, &folder_info);
  if (result == ERROR_FILE_NOT_FOUND) {
    writable_ = MayCreate(folder_);
    return OpenEmpty();
  }
  writable_ = result == ERROR_SUCCESS && MayWrite(folder_info);
  if (result != ERROR_SUCCESS) return result;
  Fd file;
  struct stat info;
  result = OpenTrustedFile(folder, folder_, kStoreName, &file, &info);
  if (result == ERROR_FILE_NOT_FOUND) return OpenEmpty();
  if (result != ERROR_SUCCESS) return result;
  if (info.st_size == 0) {  // made, but nothing committed into it yet
    result = OpenEmpty();
    shown_ = IdentityOf(info);
    return result;
  }
  // A process that may write reads through the connection it will write with.
  result = OpenOnFd(file, !writable_);
  if (result != ERROR_SUCCESS) return result;
  shown_ = IdentityOf(info);
  return Verify(/*writer=*/false);
}

// Another writer holds the lock: this one lets go of the version it read,
// so that no waiting writer keeps an old copy's blocks allocated.
void Store::LetGo() {
  db_.Close();
  shown_ = {};
}

// SQLite reads the very file the checks passed, and sorts in memory: the
// VFS opens no temporary file. A connection that may write keeps its journal
// in memory and syncs nothing (the VFS's sync does nothing: the whole file is
// synced once, before it becomes the store). Its file never changes but
// through it, another version being another file, so SQLite need not look at
// it again before each statement.
LONG Store::OpenOnFd(const Fd &file, bool immutable) {
  const char *vfs = FdVfs();
  if (vfs == nullptr) return ERROR_REGISTRY_IO_FAILED;
  const int flags = immutable ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  const int rc = db_.Open(FdDatabaseName(file.get(), immutable), flags, vfs);
  if (rc != SQLITE_OK) return Check(rc);
  ++generation_;
  db_writes_ = !immutable;
  sqlite3_extended_result_codes(db_.db(), 1);
  // A damaged or foreign file must not be able to run anything.
  sqlite3_db_config(db_.db(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_.db(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  return Exec(immutable ? "PRAGMA cell_size_check = ON; PRAGMA temp_store = MEMORY"
                        : "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cell_size_check = ON;"
                          " PRAGMA journal_mode = MEMORY; PRAGMA temp_store = MEMORY");
}

// No store yet: an empty HKEY_LOCAL_MACHINE, in memory only.
LONG Store::OpenEmpty() {
  const int rc = db_.Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  if (rc != SQLITE_OK) return Check(rc);
  ++generation_;
  db_writes_ = false;
  return CreateSchema();
}

// Writers wait for each other at the lock, up to a bound; never for a reader.
// The connection that shows the very file copied goes on with the copy, its
// cache and statements still true of it; any other starts afresh on it.
LONG Store::BeginWrite() {
  if (!writable_) return ERROR_ACCESS_DENIED;
  writer_ = std::make_unique<StoreWriter>();
  LONG result = writer_->Start(folder_, [this] { LetGo(); });
  if (result != ERROR_SUCCESS) {
    writer_.reset();
    return result;
  }
  const bool same_file = db_.is_open() && db_writes_ && !writer_->fresh() &&
                         shown_ == writer_->source_identity() &&
                         SwapDatabaseFd(db_.db(), writer_->next().get());
  if (!same_file) {
    shown_ = {};
    result = OpenOnFd(writer_->next(), /*immutable=*/false);
  }
  if (result == ERROR_SUCCESS) result = Exec("BEGIN");
  if (result == ERROR_SUCCESS && !same_file) result = Verify(/*writer=*/true);
  // A file no writer of ours made is checked whole before it is changed.
  if (result == ERROR_SUCCESS && !writer_->fresh() && !writer_->known_sound()) {
    result = CheckIntegrity();
  }
  if (result == ERROR_SUCCESS) {
    changes_before_ = sqlite3_total_changes64(db_.db());
    return ERROR_SUCCESS;
  }
  DiscardWrite();
  return result;
}

// A change that changed nothing leaves the store as it is: reading creates
// nothing.
LONG Store::CommitWrite() {
  const bool changed = sqlite3_total_changes64(db_.db()) != changes_before_;
  LONG result = Exec("COMMIT");
  if (result == ERROR_SUCCESS && !changed) {
    ReadSourceAgain();
  } else {
    if (result == ERROR_SUCCESS) result = writer_->Publish();
    Fd store;
    if (result == ERROR_SUCCESS) result = writer_->OpenCurrentForReading(&store);
    if (result == ERROR_SUCCESS && SwapDatabaseFd(db_.db(), store.get())) {
      shown_ = writer_->identity();
    } else {
      db_.Close();
      shown_ = {};
    }
  }
  writer_.reset();
  ++generation_;
  return result;
}

LONG Store::CheckIntegrity() {
  Query check(*this, "PRAGMA integrity_check");
  const LONG result = check.Step();
  if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_BADDB : result;
  if (check.Bytes(0) == "ok") return ERROR_SUCCESS;
  damaged_ = true;
  Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
  RememberProblem();
  return ERROR_BADDB;
}

void Store::DiscardWrite() {
  if (db_.is_open() && sqlite3_get_autocommit(db_.db()) == 0 && db_.Exec("ROLLBACK") != SQLITE_OK) {
    db_.Close();
  }
  ReadSourceAgain();
  writer_.reset();
  ++generation_;
}

// The copy holds the same bytes as the store again: the connection reads the
// store itself, or starts afresh when it cannot.
void Store::ReadSourceAgain() {
  const bool back = db_.is_open() && !damaged_ && shown_ != FileIdentity{} &&
                    shown_ == writer_->source_identity() &&
                    SwapDatabaseFd(db_.db(), writer_->source().get());
  if (!back) {
    db_.Close();
    shown_ = {};
  }
}

// A new file gets the schema; anything else must be our schema.
LONG Store::Verify(bool writer) {
  Query probe(*this, kEmptyProbe);
  LONG result = probe.Step();
  if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_BADDB : result;
  const bool empty = probe.Number(0) != 0;
  const bool ours = probe.Number(1) == kApplicationId && probe.Number(2) == kSchemaVersion &&
                    probe.Number(3) == 2;
  if (empty) {
    if (writer) return CreateSchema();
    const FileIdentity shown = shown_;
    const LONG opened = OpenEmpty();
    shown_ = shown;
    return opened;
  }
  return ours ? ERROR_SUCCESS : Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
}

LONG Store::CreateSchema() {
  for (const char *statement : kSchema) {
    const LONG result = Query(*this, statement).Run();
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

LONG Store::Check(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      damaged_ = true;
      Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
      RememberProblem();
      return ERROR_BADDB;
    case SQLITE_FULL:
      return Refuse(ERROR_DISK_FULL, folder_, StoreProblemReason::kDiskFull);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
      const int error = db_.is_open() ? sqlite3_system_errno(db_.db()) : 0;
      return FailedOn(writer_ != nullptr ? writer_->path() : file_, error != 0 ? error : EIO);
    }
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:  // more than the store holds in one value: "limited by available memory"
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

sqlite3_stmt *Store::Statement(const char *sql) {
  int rc = SQLITE_OK;
  sqlite3_stmt *statement = db_.is_open() ? db_.Statement(sql, &rc) : nullptr;
  if (statement == nullptr) Check(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
  return statement;
}

void Store::RememberProblem() { problem_ = LastStoreProblem(); }

LONG Store::CheckHealth() {
  const LONG result = health();
  if (result != ERROR_SUCCESS && problem_) Refuse(result, problem_->path, problem_->reason);
  return result;
}

LONG Store::Exec(const char *sql) { return Check(db_.Exec(sql)); }

LONG Store::Begin(bool write) {
  if (open_levels_ == 0 && change_pending_ && write) {
    const LONG result = BeginPendingChange();
    if (result != ERROR_SUCCESS) return result;
  }
  if (open_levels_ > 0) {
    if (damaged_) return ERROR_BADDB;
    const LONG result = Exec("SAVEPOINT level");
    if (result == ERROR_SUCCESS) ++open_levels_;
    return result;
  }
  if (health() != ERROR_SUCCESS) return CheckHealth();
  const LONG result = write ? BeginWrite() : Follow();
  if (result == ERROR_SUCCESS) {
    open_levels_ = 1;
  } else if (!write) {
    health_ = result;  // opened again by the next call
    RememberProblem();
  }
  return result;
}

LONG Store::Commit() {
  if (open_levels_ > 1) {
    const LONG result = Exec("RELEASE level");
    if (result != ERROR_SUCCESS) {
      Rollback();
      return result;
    }
    --open_levels_;
    if (writer_ != nullptr) ++generation_;
    return ERROR_SUCCESS;
  }
  open_levels_ = 0;
  if (writer_ == nullptr) return damaged_ ? ERROR_BADDB : ERROR_SUCCESS;
  if (damaged_) {
    DiscardWrite();
    return ERROR_BADDB;
  }
  return CommitWrite();
}

LONG Store::BeginPendingChange() {
  change_pending_ = false;
  return Begin(true);
}

LONG Store::BeginChange(int *levels_before) {
  if (open_levels_ == 0 && !change_pending_) {
    if (health() != ERROR_SUCCESS) return CheckHealth();
    const LONG result = Follow();
    if (result != ERROR_SUCCESS) return result;
    if (shown_ == FileIdentity{}) {
      *levels_before = 0;
      change_pending_ = true;
      return ERROR_SUCCESS;
    }
  }
  if (open_levels_ == 0 && change_pending_) {  // a change inside: the outer one begins now
    const LONG result = BeginPendingChange();
    if (result != ERROR_SUCCESS) return result;
  }
  *levels_before = open_levels_;
  return Begin(true);
}

LONG Store::EndChange(int levels_before, bool keep) {
  if (levels_before == 0) change_pending_ = false;
  if (open_levels_ <= levels_before) return ERROR_SUCCESS;  // it never wrote
  if (keep) return Commit();
  Rollback();
  return ERROR_SUCCESS;
}

void Store::Rollback() {
  if (open_levels_ > 1) {
    Exec("ROLLBACK TO level; RELEASE level");
    --open_levels_;
    if (writer_ != nullptr) ++generation_;
    return;
  }
  open_levels_ = 0;
  if (writer_ != nullptr) DiscardWrite();
}

}  // namespace winreg
