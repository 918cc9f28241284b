// One SQLite connection and the statements prepared on it, owned together.
#ifndef REGISTRY_CONNECTION_H
#define REGISTRY_CONNECTION_H

#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace winreg {

class Connection {
 public:
  // SQLite's result; a connection that failed to open stays closed.
  int Open(const std::string &name, int flags, const char *vfs = nullptr);
  bool is_open() const { return db_ != nullptr; }
  sqlite3 *db() const { return db_.get(); }

  // A statement kept for the connection's life, keyed by the text's address;
  // null (and `*rc` set) when it cannot be prepared.
  sqlite3_stmt *Statement(const char *sql, int *rc);
  int Exec(const char *sql);

  // Finalizes every statement, then closes.
  void Close();
  // Forgets the connection without touching it: it belongs to the process it
  // was opened in, before a fork().
  void Abandon();

 private:
  struct CloseDatabase {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
  };
  struct FinalizeStatement {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
  };

  // Declared first, so that the statements go before it.
  std::unique_ptr<sqlite3, CloseDatabase> db_;
  std::unordered_map<const char *, std::unique_ptr<sqlite3_stmt, FinalizeStatement>> statements_;
};

}  // namespace winreg

#endif
