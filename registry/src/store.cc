#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "legacy_journal.h"
#include "query.h"
#include "registry_store.h"

namespace winreg {
namespace {

constexpr char kDefaultFolder[] = "/var/lib/winreg";
constexpr sqlite3_int64 kApplicationId = 0x57524547;  // "WREG"
constexpr sqlite3_int64 kSchemaVersion = 1;
// A file replaced while it was being opened is opened again, this often.
constexpr int kOpenAttempts = 5;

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

// SQLite's URI for reading a file that never changes while it is open: no
// locks taken, no journal looked for.
std::string ImmutableUri(const std::string &path) {
  std::string uri = path[0] == '/' ? "file://" : "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) != 0 || std::strchr("/-._~", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?immutable=1";
}

// A folder of this process's own, for what no one else may see.
bool MakePrivateFolder(std::string *path, Fd *folder) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/winreg-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  *path = pattern;
  *folder = Fd(open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder->is_open();
}

}  // namespace

std::string StoreFolder() {
  const char *folder = std::getenv("WINREG_DIR");
  return folder != nullptr && *folder != '\0' ? folder : kDefaultFolder;
}

std::string StoreFilePath() { return StoreFolder() + "/" + kStoreName; }

std::shared_ptr<Store> Store::Open(const std::string &folder) {
  ForgetStoreProblem();
  std::shared_ptr<Store> store(new Store(folder));
  store->health_ = store->Refresh();
  return store;
}

Store::Store(std::string folder)
    : folder_(std::move(folder)), file_(folder_ + "/" + kStoreName), owner_(getpid()) {}

Store::~Store() = default;

void Store::Abandon() {
  reader_.Abandon();
  writer_.Abandon();
  if (next_ != nullptr) next_->Abandon();
  next_.reset();
  open_levels_ = 0;
  health_ = ERROR_INVALID_HANDLE;
}

// One stat(2) when nothing changed; the file is opened again when another
// one has taken its name.
LONG Store::Refresh() {
  struct stat info;
  const FileIdentity now = lstat(file_.c_str(), &info) == 0 ? IdentityOf(info)
                           : errno == ENOENT                ? FileIdentity{}
                                                            : FileIdentity{0, 1};  // unknown
  if (reader_.is_open() && now == reader_file_) return ERROR_SUCCESS;
  LONG result = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    result = OpenReader();
    if (result != ERROR_SUCCESS || reader_.is_open()) break;
  }
  if (result == ERROR_SUCCESS && !reader_.is_open()) result = ERROR_REGISTRY_IO_FAILED;
  return result;
}

// Leaves reader_ closed, with ERROR_SUCCESS, when the file was replaced meanwhile.
LONG Store::OpenReader() {
  reader_.Close();
  reader_file_ = {};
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
    reader_file_ = IdentityOf(info);
    return OpenEmpty();
  }
  return OpenFileForReading(folder, file, info);
}

LONG Store::OpenFileForReading(const Fd &folder, const Fd &file, const struct stat &info) {
  Fd journal;
  if (FindLegacyJournal(folder, folder_, &journal)) {
    if (!writable_) return OpenPrivateRollback(file, journal, info);
    NextVersion recovery;  // rolls the journal back, once, for every reader after
    const LONG result = recovery.Start(folder_);
    return result == ERROR_SUCCESS ? ERROR_SUCCESS /* opened again by the caller */ : result;
  }
  LONG result = OpenImmutable(file_);
  if (result != ERROR_SUCCESS) return result;
  // SQLite opened the name again: it must have found the file checked.
  struct stat opened;
  if (stat(file_.c_str(), &opened) != 0 || IdentityOf(opened) != IdentityOf(info)) {
    reader_.Close();
    return ERROR_SUCCESS;
  }
  reader_file_ = IdentityOf(info);
  ++generation_;
  return Verify(/*writer=*/false);
}

// A reader who may not write cannot roll the journal back for everyone: it
// rolls it back in a copy of its own, which it alone reads.
LONG Store::OpenPrivateRollback(const Fd &file, const Fd &journal, const struct stat &info) {
  std::string path;
  Fd folder;
  if (!MakePrivateFolder(&path, &folder)) return FailedOn(file_, errno);
  Fd copy;
  LONG result = RollBackInCopy(file, journal, folder, path, kStoreName, &copy);
  if (result == ERROR_SUCCESS) result = OpenImmutable(path + "/" + kStoreName);
  unlinkat(folder.get(), kStoreName, 0);  // the connection keeps it open
  rmdir(path.c_str());
  if (result != ERROR_SUCCESS) return result;
  reader_file_ = IdentityOf(info);
  ++generation_;
  return Verify(/*writer=*/false);
}

LONG Store::OpenImmutable(const std::string &path) {
  const int rc = reader_.Open(ImmutableUri(path),
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW);
  if (rc != SQLITE_OK) return Check(rc);
  sqlite3_extended_result_codes(reader_.db(), 1);
  // A damaged or foreign file must not be able to run anything.
  sqlite3_db_config(reader_.db(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(reader_.db(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  return Exec("PRAGMA cell_size_check = ON");
}

// No store yet: an empty HKEY_LOCAL_MACHINE, in memory only.
LONG Store::OpenEmpty() {
  const int rc = reader_.Open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  if (rc != SQLITE_OK) return Check(rc);
  ++generation_;
  return CreateSchema();
}

// Writers wait for each other at the lock, up to a bound; never for a reader.
LONG Store::BeginWrite() {
  if (!writable_) return ERROR_ACCESS_DENIED;
  LONG result = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    next_ = std::make_unique<NextVersion>();
    result = next_->Start(folder_);
    if (result == ERROR_SUCCESS) result = OpenWriter();
    if (result == ERROR_SUCCESS && writer_.is_open()) return ERROR_SUCCESS;
    writer_.Close();
    next_.reset();
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_REGISTRY_IO_FAILED;
}

// Leaves writer_ closed, with ERROR_SUCCESS, when the folder moved meanwhile.
LONG Store::OpenWriter() {
  // The lock is ours alone: SQLite needs to lock nothing, nor to journal on
  // disk, nor to sync before the whole file is.
  int rc = writer_.Open(next_->path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, "unix-none");
  if (rc != SQLITE_OK) return Check(rc);
  if (!next_->StillOurs()) {
    writer_.Close();
    return ERROR_SUCCESS;
  }
  sqlite3_extended_result_codes(writer_.db(), 1);
  sqlite3_db_config(writer_.db(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(writer_.db(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  LONG result = Exec(
      "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA temp_store = MEMORY;"
      " PRAGMA cell_size_check = ON; BEGIN");
  if (result == ERROR_SUCCESS) result = Verify(/*writer=*/true);
  changes_before_ = sqlite3_total_changes64(writer_.db());
  return result;
}

// A change that changed nothing leaves the store as it is: reading creates nothing.
LONG Store::CommitWrite() {
  const bool changed = sqlite3_total_changes64(writer_.db()) != changes_before_;
  LONG result = Exec("COMMIT");
  writer_.Close();
  if (result == ERROR_SUCCESS && changed) result = next_->MakeCurrent();
  next_.reset();
  ++generation_;
  return result;
}

void Store::DiscardWrite() {
  writer_.Close();
  next_.reset();
  ++generation_;
}

// A new file gets the schema; anything else must be our schema, and a file
// that no writer of ours checked is checked whole before it is written.
LONG Store::Verify(bool writer) {
  Query probe(*this, kEmptyProbe);
  LONG result = probe.Step();
  if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_BADDB : result;
  const bool empty = probe.Number(0) != 0;
  const bool ours = probe.Number(1) == kApplicationId && probe.Number(2) == kSchemaVersion &&
                    probe.Number(3) == 2;
  if (empty) {
    if (writer) return CreateSchema();
    reader_.Close();
    return OpenEmpty();
  }
  if (!ours) return Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
  return writer && !next_->known_sound() ? CheckIntegrity() : ERROR_SUCCESS;
}

LONG Store::CheckIntegrity() {
  Query check(*this, "PRAGMA integrity_check");
  const LONG result = check.Step();
  if (result != ERROR_SUCCESS) return result == ERROR_NO_MORE_ITEMS ? ERROR_BADDB : result;
  if (check.Bytes(0) == "ok") return ERROR_SUCCESS;
  damaged_ = true;
  return Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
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
      return Refuse(ERROR_BADDB, file_, StoreProblemReason::kDamaged);
    case SQLITE_FULL:
      return Refuse(ERROR_DISK_FULL, folder_, StoreProblemReason::kDiskFull);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
      const int error = current().is_open() ? sqlite3_system_errno(current().db()) : 0;
      return FailedOn(next_ != nullptr ? next_->path() : file_, error != 0 ? error : EIO);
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
  sqlite3_stmt *statement = current().is_open() ? current().Statement(sql, &rc) : nullptr;
  if (statement == nullptr) Check(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
  return statement;
}

LONG Store::Exec(const char *sql) { return Check(current().Exec(sql)); }

LONG Store::Begin(bool write) {
  if (open_levels_ > 0) {
    if (damaged_) return ERROR_BADDB;
    const LONG result = Exec("SAVEPOINT level");
    if (result == ERROR_SUCCESS) ++open_levels_;
    return result;
  }
  ForgetStoreProblem();
  if (health() != ERROR_SUCCESS) return health();
  const LONG result = write ? BeginWrite() : Refresh();
  if (result == ERROR_SUCCESS) {
    open_levels_ = 1;
  } else if (!write) {
    health_ = result;  // opened again by the next call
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
    if (next_ != nullptr) ++generation_;
    return ERROR_SUCCESS;
  }
  open_levels_ = 0;
  if (next_ == nullptr) return damaged_ ? ERROR_BADDB : ERROR_SUCCESS;
  if (damaged_) {
    DiscardWrite();
    return ERROR_BADDB;
  }
  return CommitWrite();
}

void Store::Rollback() {
  if (open_levels_ > 1) {
    Exec("ROLLBACK TO level; RELEASE level");
    --open_levels_;
    if (next_ != nullptr) ++generation_;
    return;
  }
  open_levels_ = 0;
  if (next_ != nullptr) DiscardWrite();
}

}  // namespace winreg
