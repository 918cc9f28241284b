// What a Query runs on: a connection's cached statements, and what their
// failures mean as registry results.
#ifndef REGISTRY_STATEMENT_SOURCE_H
#define REGISTRY_STATEMENT_SOURCE_H

#include <sqlite3.h>

#include "registry.h"

namespace winreg {

class StatementSource {
 public:
  // Null, with the failure mapped, when it cannot be prepared.
  virtual sqlite3_stmt *Statement(const char *sql) = 0;
  // Maps an SQLite result to a registry result; damage is remembered.
  virtual LONG Check(int rc) = 0;
  // ERROR_SUCCESS, or why nothing can be read: what a statement that could
  // not be prepared answers.
  virtual LONG health() const = 0;

 protected:
  ~StatementSource() = default;
};

}  // namespace winreg

#endif
