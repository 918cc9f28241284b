#include "store_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "fd_vfs.h"
#include "query.h"

namespace winreg {
namespace {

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

// SQLite's database header: where the two numbers our schema sets lie, as
// big-endian 32-bit words. Read from the file itself, they cost no SQL.
constexpr size_t kHeaderSize = 100;
constexpr size_t kPageCountAt = 28;
constexpr size_t kFreePagesAt = 36;
constexpr size_t kUserVersionAt = 60;
// Free pages are copied and summed at every write: worth a compact copy when
// they are most of the file and at least this many (4 MB of 4 KB pages).
constexpr uint32_t kFewestFreePagesToCompact = 1024;
constexpr size_t kApplicationIdAt = 68;

uint32_t HeaderWord(const unsigned char *header, size_t at) {
  return static_cast<uint32_t>(header[at]) << 24 | static_cast<uint32_t>(header[at + 1]) << 16 |
         static_cast<uint32_t>(header[at + 2]) << 8 | header[at + 3];
}

// Empty: nothing in it yet, as a file whose first write never finished.
constexpr char kNoSchemaProbe[] = "SELECT NOT EXISTS (SELECT 1 FROM sqlite_schema)";

}  // namespace

StoreConnection::StoreConnection(std::string folder)
    : folder_(std::move(folder)), file_(folder_ + "/" + kStoreName) {}

// One lstat(2) when nothing changed; the file is opened again when another
// one has taken its name.
Result StoreConnection::Follow() {
  struct stat info;
  const FileIdentity now = lstat(file_.c_str(), &info) == 0 ? IdentityOf(info)
                           : errno == ENOENT                ? FileIdentity{}
                                                            : FileIdentity{0, 1};  // unknown
  if (db_.is_open() && now == shown_) return ERROR_SUCCESS;
  const Result result = OpenCurrent();
  if (result != ERROR_SUCCESS) db_.Close();
  return result;
}

Result StoreConnection::OpenCurrent() {
  db_.Close();
  shown_ = {};
  folder_fd_.Close();
  Fd folder;
  struct stat folder_info;
  Result result = OpenTrustedFolder(folder_, &folder, &folder_info);
  if (result == ERROR_FILE_NOT_FOUND) {
    writable_ = MayCreate(folder_);
    return OpenEmpty();
  }
  writable_ = result == ERROR_SUCCESS && MayWrite(folder_info);
  if (result != ERROR_SUCCESS) return result;
  Fd file;
  struct stat info;
  result = OpenTrustedFile(folder, folder_, kStoreName, &file, &info);
  folder_fd_ = std::move(folder);
  if (result == ERROR_FILE_NOT_FOUND) return OpenEmpty();
  if (result != ERROR_SUCCESS) return result;
  if (info.st_size == 0) {  // made, but nothing committed into it yet
    result = OpenEmpty();
    shown_ = IdentityOf(info);
    return result;
  }
  // A process that may write reads through the connection it will write with.
  result = OpenOnFd(file, !writable_);
  if (result == ERROR_SUCCESS) {
    shown_ = IdentityOf(info);
    result = Verify(file, /*writer=*/false);
  }
  // Replaced and cut short while it was opened: what it showed was nothing.
  struct stat now;
  if (fstat(file.get(), &now) == 0 && now.st_size < info.st_size) {
    shown_ = {};
    return Result::ReplacedUnderRead();
  }
  return result;
}

// Another writer holds the lock: this one lets go of the version it read,
// so that no waiting writer keeps an old copy's blocks allocated.
void StoreConnection::LetGo() {
  db_.Close();
  shown_ = {};
  copy_path_.clear();
}

void StoreConnection::Abandon() {
  db_.Abandon();
  copy_path_.clear();
}

// SQLite reads the very file the checks passed, and sorts in memory: the
// VFS opens no temporary file. A connection that may write keeps its journal
// in memory and syncs nothing (the VFS's sync does nothing: the whole file is
// synced once, before it becomes the store). Its file never changes but
// through it, another version being another file, so SQLite need not look at
// it again before each statement.
Result StoreConnection::OpenOnFd(const Fd &file, bool immutable) {
  const char *vfs = FdVfs();
  if (vfs == nullptr) return ERROR_REGISTRY_IO_FAILED;
  const int flags = immutable ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  const int rc = db_.Open(FdDatabaseName(file.get(), immutable), flags, vfs);
  if (rc != SQLITE_OK) return Check(rc);
  ++connections_opened_;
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
Result StoreConnection::OpenEmpty() {
  const int rc = db_.Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  if (rc != SQLITE_OK) return Check(rc);
  ++connections_opened_;
  db_writes_ = false;
  return CreateSchema();
}

// A new file gets the schema; anything else must be our schema: our two
// numbers in its header, our two tables in it.
Result StoreConnection::Verify(const Fd &file, bool writer) {
  unsigned char header[kHeaderSize] = {};
  if (pread(file.get(), header, sizeof header, 0) < 0) return Check(SQLITE_IOERR_READ);
  const uint32_t application_id = HeaderWord(header, kApplicationIdAt);
  const uint32_t user_version = HeaderWord(header, kUserVersionAt);
  if (application_id == 0 && user_version == 0) {
    Query probe(*this, kNoSchemaProbe);
    const Result result = probe.Step();
    if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_BADDB : result;
    if (probe.Number(0) == 0) return Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
    if (writer) return CreateSchema();
    const FileIdentity shown = shown_;
    const Result opened = OpenEmpty();
    shown_ = shown;
    return opened;
  }
  if (application_id != kApplicationId || user_version != kSchemaVersion) {
    return Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
  }
  for (const char *table : {"keys", "key_values"}) {
    const int rc = sqlite3_table_column_metadata(db_.db(), "main", table, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
    if (rc == SQLITE_ERROR) return Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
    if (rc != SQLITE_OK) return Check(rc);
  }
  return ERROR_SUCCESS;
}

Result StoreConnection::CreateSchema() {
  for (const char *statement : kSchema) {
    const Result result = Query(*this, statement).Run();
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

Result StoreConnection::VerifyCopy(const Fd &copy) { return Verify(copy, /*writer=*/true); }

Result StoreConnection::OpenOnCopy(const Fd &copy) {
  shown_ = {};
  return OpenOnFd(copy, /*immutable=*/false);
}

bool StoreConnection::Swap(const Fd &file) {
  return db_.is_open() && SwapDatabaseFd(db_.db(), file.get());
}

void StoreConnection::Shows(FileIdentity file) {
  shown_ = file;
  copy_path_.clear();
}

void StoreConnection::RollBackIfOpen() {
  if (db_.is_open() && sqlite3_get_autocommit(db_.db()) == 0 && db_.Exec("ROLLBACK") != SQLITE_OK) {
    db_.Close();
  }
}

Result StoreConnection::CompactIfMostlyFree(const Fd &copy) {
  unsigned char header[kHeaderSize] = {};
  if (pread(copy.get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return ERROR_SUCCESS;  // nothing to win
  }
  const uint32_t pages = HeaderWord(header, kPageCountAt);
  const uint32_t free_pages = HeaderWord(header, kFreePagesAt);
  if (free_pages < kFewestFreePagesToCompact || free_pages <= pages / 2) return ERROR_SUCCESS;
  return Exec("VACUUM");
}

// For a copy of a file no writer of ours made.
Result StoreConnection::CheckWhole() {
  Query check(*this, "PRAGMA integrity_check");
  const Result result = check.Step();
  if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_BADDB : result;
  return check.Bytes(0) == "ok" ? ERROR_SUCCESS : MarkDamaged();
}

// Said for the rest of this reader's life (health()), with its reason.
Result StoreConnection::MarkDamaged() {
  damage_ = Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
  return damage_;
}

Result StoreConnection::Check(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return MarkDamaged();
    case SQLITE_FULL:
      return Refuse(ERROR_DISK_FULL, folder_, StoreProblemReason::kDiskFull);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
      const int error = db_.is_open() ? sqlite3_system_errno(db_.db()) : 0;
      if (error == ESTALE && copy_path_.empty()) {
        shown_ = {};  // the next Follow opens the store's name again
        return Result::ReplacedUnderRead();
      }
      return FailedOn(copy_path_.empty() ? file_ : copy_path_, error != 0 ? error : EIO);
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

sqlite3_stmt *StoreConnection::Statement(const char *sql, Result *failure) {
  if (!db_.is_open()) {
    *failure = damaged() ? damage_ : Result(ERROR_REGISTRY_IO_FAILED);
    return nullptr;
  }
  int rc = SQLITE_OK;
  sqlite3_stmt *statement = db_.Statement(sql, &rc);
  if (statement == nullptr) *failure = Check(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
  return statement;
}

}  // namespace winreg
