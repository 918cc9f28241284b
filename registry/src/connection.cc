#include "connection.h"

namespace winreg {

int Connection::Open(const std::string &name, int flags, const char *vfs) {
  Close();
  sqlite3 *db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, vfs);
  db_.reset(db);  // closed again below when it failed: SQLite hands one out even then
  if (rc != SQLITE_OK) Close();
  return rc;
}

sqlite3_stmt *Connection::Statement(const char *sql, int *rc) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return found->second.get();
  sqlite3_stmt *statement = nullptr;
  *rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> owned(statement);
  if (*rc != SQLITE_OK || statement == nullptr) {
    if (*rc == SQLITE_OK) *rc = SQLITE_MISUSE;  // empty text
    return nullptr;
  }
  return statements_.emplace(sql, std::move(owned)).first->second.get();
}

int Connection::Exec(const char *sql) {
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
}

void Connection::Close() {
  statements_.clear();
  db_.reset();
}

void Connection::Abandon() {
  for (auto &entry : statements_) entry.second.release();
  statements_.clear();
  db_.release();
}

}  // namespace winreg
