// What a Query runs on: a connection's cached statements, and what their
// failures mean as registry results.
#ifndef REGISTRY_STATEMENT_SOURCE_H
#define REGISTRY_STATEMENT_SOURCE_H

#include <sqlite3.h>

#include "result.h"

namespace winreg {

class StatementSource {
 public:
  // Null, and `*failure` set to why, when it cannot be prepared.
  virtual sqlite3_stmt *Statement(const char *sql, Result *failure) = 0;
  // Maps an SQLite result to a registry result; damage is remembered.
  virtual Result Check(int rc) = 0;

 protected:
  ~StatementSource() = default;
};

}  // namespace winreg

#endif
