// One run of a cached statement: binds, steps and always resets.
#ifndef REGISTRY_QUERY_H
#define REGISTRY_QUERY_H

#include <string>

#include "statement_source.h"

namespace winreg {

class Query {
 public:
  Query(StatementSource &store, const char *sql)
      : store_(store), statement_(store.Statement(sql, &prepared_)) {}
  ~Query() {
    if (statement_ != nullptr) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  Query(const Query &) = delete;
  Query &operator=(const Query &) = delete;

  Query &Bind(int index, sqlite3_int64 number) {
    if (statement_ != nullptr) Bound(sqlite3_bind_int64(statement_, index, number));
    return *this;
  }
  // Binds bytes as a blob; zero bytes bind an empty blob, never NULL. More
  // than SQLite holds in one value is refused before a byte is read.
  Query &Bind(int index, const void *bytes, sqlite3_uint64 size) {
    if (statement_ != nullptr) {
      Bound(sqlite3_bind_blob64(statement_, index, size != 0 ? bytes : "", size, SQLITE_TRANSIENT));
    }
    return *this;
  }
  Query &Bind(int index, const std::string &bytes) {
    return Bind(index, bytes.data(), bytes.size());
  }

  // ERROR_SUCCESS with a row, ERROR_NO_MORE_ITEMS when done, else the error.
  Result Step() {
    if (statement_ == nullptr) return prepared_;
    if (bind_rc_ != SQLITE_OK) return store_.Check(bind_rc_);
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return ERROR_SUCCESS;
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    return store_.Check(rc);
  }
  // For statements that return no rows.
  Result Run() {
    const Result result = Step();
    return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
  }

  sqlite3_int64 Number(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Bytes(int column) const {
    const void *bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes != nullptr ? std::string(static_cast<const char *>(bytes), size) : std::string();
  }
  int Changes() const { return sqlite3_changes(sqlite3_db_handle(statement_)); }

 private:
  // The first binding that failed fails the step.
  void Bound(int rc) {
    if (bind_rc_ == SQLITE_OK) bind_rc_ = rc;
  }

  StatementSource &store_;
  Result prepared_ = ERROR_SUCCESS;  // why statement_ is null; set before it
  sqlite3_stmt *statement_;
  int bind_rc_ = SQLITE_OK;
};

}  // namespace winreg

#endif
