#include "store.h"

#include "registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace winreg {
namespace {

constexpr char kDefaultFolder[] = "/var/lib/winreg";
constexpr char kFileName[] = "HKEY_LOCAL_MACHINE.sqlite3";
constexpr int kApplicationId = 0x57524547;  // "WREG"
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;
constexpr mode_t kFolderMode = 0755;  // every user reads machine-wide settings
constexpr mode_t kFileMode = 0644;

constexpr char kSchema[] =
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a stale handle stays stale
    " parent INTEGER REFERENCES keys(id),"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " class BLOB NOT NULL DEFAULT x'',"
    " last_write INTEGER NOT NULL,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE key_values("
    " key INTEGER NOT NULL REFERENCES keys(id),"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, folded));"
    "INSERT INTO keys(id, parent, name, folded, last_write) VALUES(1, NULL, x'', x'', 0);";

// Empty: nothing in it yet, as a new file or one whose first write never finished.
constexpr char kEmptyProbe[] =
    "SELECT NOT EXISTS (SELECT 1 FROM sqlite_schema)"
    " AND (SELECT application_id FROM pragma_application_id) = 0"
    " AND (SELECT user_version FROM pragma_user_version) = 0,"
    " (SELECT application_id FROM pragma_application_id),"
    " (SELECT user_version FROM pragma_user_version)";

bool FolderWritable(const std::string &folder) {
  return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// SQLite syncs the file's contents, not the entry that names it.
void SyncFolder(const std::string &folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Creates the empty file before SQLite does, so that its mode is ours, and
// makes its name durable, so that a store once written cannot vanish.
bool CreateEmptyFile(const std::string &folder, const std::string &file) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) return errno == EEXIST;
  const bool ok = fchmod(fd, kFileMode) == 0;
  close(fd);
  SyncFolder(folder);
  return ok;
}

// mkdir -p; folders made here get the mode readers need, whatever the umask.
// A '/' first in the path is the root, not a separator; any later one is.
void MakeFolders(const std::string &folder) {
  for (size_t end = 0; end != std::string::npos;) {
    end = folder.find('/', end + 1);
    const std::string prefix = folder.substr(0, end);
    if (mkdir(prefix.c_str(), kFolderMode) == 0) {
      chmod(prefix.c_str(), kFolderMode);
      const size_t slash = prefix.rfind('/');
      SyncFolder(slash == std::string::npos ? "." : prefix.substr(0, slash + 1));
    }
  }
}

}  // namespace

std::string StoreFolder() {
  const char *folder = std::getenv("WINREG_DIR");
  return folder != nullptr && *folder != '\0' ? folder : kDefaultFolder;
}

std::string StoreFilePath() { return StoreFolder() + "/" + kFileName; }

std::shared_ptr<Store> Store::Open(const std::string &folder) {
  std::shared_ptr<Store> store(new Store(folder));
  store->file_ = folder + "/" + kFileName;

  struct stat info;
  if (stat(store->file_.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      store->health_ = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
      return store;
    }
    MakeFolders(folder);
    if (!CreateEmptyFile(folder, store->file_)) {
      store->health_ = store->OpenEmptyStandIn();
      return store;
    }
  } else if (!S_ISREG(info.st_mode)) {
    store->health_ = ERROR_BADDB;
    return store;
  }

  LONG result = store->Connect(store->file_, SQLITE_OPEN_READWRITE);
  if (result == ERROR_SUCCESS) {
    store->writable_ = FolderWritable(folder) && sqlite3_db_readonly(store->db_, "main") == 0;
    result = store->Verify();
  }
  store->health_ = result;
  return store;
}

Store::Store(std::string folder) : folder_(std::move(folder)), owner_(getpid()) {}

Store::~Store() {
  for (auto &entry : statements_) sqlite3_finalize(entry.second);
  if (db_ != nullptr) sqlite3_close(db_);
}

void Store::Abandon() {
  statements_.clear();
  db_ = nullptr;
  health_ = ERROR_INVALID_HANDLE;
}

bool Store::StandsInForMissingFile() const {
  struct stat info;
  return stand_in_ && stat(file_.c_str(), &info) == 0 && info.st_size > 0;
}

LONG Store::Connect(const std::string &path, int flags) {
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return Check(rc);
  return Configure();
}

LONG Store::Configure() {
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // A damaged or foreign file must not be able to run anything or be rewritten.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // EXTRA: FULL, and the journal's removal, which commits, is synced too; under
  // FULL a power cut just after a call returned could bring the journal back
  // and roll the change away.
  return Exec("PRAGMA synchronous=EXTRA; PRAGMA cell_size_check=ON;");
}

// An empty file gets the schema; anything else must be our schema, whole.
LONG Store::Verify() {
  LONG result = Begin(false);
  if (result != ERROR_SUCCESS) return result;
  sqlite3_stmt *probe = Statement(
      kEmptyProbe);
  if (probe == nullptr) {
    result = health_ != ERROR_SUCCESS ? health_ : ERROR_BADDB;
    Rollback();
    return result;
  }
  int rc = sqlite3_step(probe);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(probe);
    Rollback();
    return Check(rc);
  }
  const bool empty = sqlite3_column_int(probe, 0) != 0;
  const bool ours = sqlite3_column_int(probe, 1) == kApplicationId &&
                    sqlite3_column_int(probe, 2) == kSchemaVersion;
  sqlite3_reset(probe);
  if (empty) {
    Rollback();
    return writable_ ? CreateSchema() : OpenEmptyStandIn();
  }
  if (!ours) {
    Rollback();
    return ERROR_BADDB;
  }
  sqlite3_stmt *check = Statement("PRAGMA quick_check");
  rc = check == nullptr ? SQLITE_ERROR : sqlite3_step(check);
  const unsigned char *verdict = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
  const bool intact =
      verdict != nullptr && std::strcmp(reinterpret_cast<const char *>(verdict), "ok") == 0;
  if (check != nullptr) sqlite3_reset(check);
  Rollback();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Check(rc);
  if (!intact) health_ = ERROR_BADDB;
  return intact ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG Store::CreateSchema() {
  LONG result = Begin(true);
  if (result != ERROR_SUCCESS) return result;
  // Another process may have made it while we waited for the lock.
  sqlite3_stmt *probe = Statement(kEmptyProbe);
  const int rc = probe == nullptr ? SQLITE_ERROR : sqlite3_step(probe);
  const bool empty = rc == SQLITE_ROW && sqlite3_column_int(probe, 0) != 0;
  if (probe != nullptr) sqlite3_reset(probe);
  if (rc != SQLITE_ROW) {
    Rollback();
    return Check(rc);
  }
  if (!empty) {
    Rollback();
    return Verify();
  }
  const std::string schema = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                             "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";" +
                             kSchema;
  result = Exec(schema.c_str());
  if (result != ERROR_SUCCESS) {
    Rollback();
    return result;
  }
  return Commit();
}

LONG Store::OpenEmptyStandIn() {
  if (db_ != nullptr) {
    for (auto &entry : statements_) sqlite3_finalize(entry.second);
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
  }
  stand_in_ = true;
  writable_ = true;  // only while the schema goes in
  LONG result = Connect(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  if (result == ERROR_SUCCESS) result = CreateSchema();
  writable_ = false;
  return result;
}

LONG Store::Check(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      health_ = ERROR_BADDB;
      return ERROR_BADDB;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
    case SQLITE_TOOBIG:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_REGISTRY_IO_FAILED;
  }
}

sqlite3_stmt *Store::Statement(const char *sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return found->second;
  sqlite3_stmt *statement = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) {
    Check(rc);
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements_.emplace(sql, statement);
  return statement;
}

LONG Store::Exec(const char *sql) { return Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

// Writers take the write lock up front, so two of them queue instead of one failing.
LONG Store::Begin(bool write) {
  const LONG result =
      Exec(open_levels_ > 0 ? "SAVEPOINT level" : write ? "BEGIN IMMEDIATE" : "BEGIN");
  if (result == ERROR_SUCCESS) ++open_levels_;
  return result;
}

LONG Store::Commit() {
  if (health_ != ERROR_SUCCESS) {
    const LONG result = health_;
    Rollback();
    return result;
  }
  const LONG result = Exec(open_levels_ > 1 ? "RELEASE level" : "COMMIT");
  if (result != ERROR_SUCCESS) {
    Rollback();
    return result;
  }
  --open_levels_;
  return result;
}

void Store::Rollback() {
  if (open_levels_ == 0 || db_ == nullptr) return;
  if (open_levels_ > 1) {
    Exec("ROLLBACK TO level; RELEASE level");
  } else if (sqlite3_get_autocommit(db_) == 0) {
    Exec("ROLLBACK");
  }
  --open_levels_;
}

}  // namespace winreg
