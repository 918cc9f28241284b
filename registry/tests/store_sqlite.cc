#include "store_sqlite.h"

#include <sqlite3.h>

namespace store_test {
namespace {

// Opens `file` without creating it, so that a missing store is not mistaken for an empty one.
sqlite3 *OpenExisting(const std::string &file, std::string *error) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

std::string FirstLineOf(const std::string &file, const char *pragma) {
  std::string answer;
  sqlite3 *db = OpenExisting(file, &answer);
  if (db == nullptr) return answer;
  sqlite3_stmt *check = nullptr;
  if (sqlite3_prepare_v2(db, pragma, -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW) {
    answer = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
  } else {
    answer = sqlite3_errmsg(db);
  }
  sqlite3_finalize(check);
  sqlite3_close(db);
  return answer;
}

}  // namespace

std::string IntegrityCheck(const std::string &file) {
  return FirstLineOf(file, "PRAGMA integrity_check");
}

std::string QuickCheck(const std::string &file) { return FirstLineOf(file, "PRAGMA quick_check"); }

std::string ExecuteSql(const std::string &file, const std::string &sql) {
  sqlite3 *db = nullptr;
  std::string error;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  }
  sqlite3_close(db);
  return error;
}

}  // namespace store_test
