// The store file read with SQLite directly, past the stand-in.
#ifndef REGISTRY_TESTS_STORE_SQLITE_H
#define REGISTRY_TESTS_STORE_SQLITE_H

#include <string>

namespace store_test {

// The first line PRAGMA integrity_check gives ("ok" for a sound file), or
// SQLite's message when it cannot even run it.
std::string IntegrityCheck(const std::string &file);
// The same for PRAGMA quick_check, which leaves out what only the whole check sees.
std::string QuickCheck(const std::string &file);

// Runs `sql` on the database `file`, creating it when missing; SQLite's
// message on failure, "" on success.
std::string ExecuteSql(const std::string &file, const std::string &sql);

}  // namespace store_test

#endif
