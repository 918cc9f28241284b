// The SQLite database that holds HKEY_LOCAL_MACHINE.
#ifndef REGISTRY_STORE_H
#define REGISTRY_STORE_H

#include <sqlite3.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "registry.h"

namespace winreg {

// The folder named by WINREG_DIR, or the machine-wide default.
std::string StoreFolder();

class Store {
 public:
  // Opens (creating it when it may) the store in `folder`. Never null; a
  // store that cannot be used answers every call with health().
  static std::shared_ptr<Store> Open(const std::string &folder);
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  const std::string &folder() const { return folder_; }
  pid_t owner() const { return owner_; }
  // ERROR_SUCCESS, or why nothing can be done with this store.
  LONG health() const { return health_; }
  bool writable() const { return writable_; }
  // A store that did not exist and could not be created reads as empty
  // until the file appears.
  bool StandsInForMissingFile() const;

  // A connection cannot cross fork(); the child drops it unclosed.
  void Abandon();

  // Changes whenever what a reader sees may have changed, through this
  // connection or another; read inside a transaction that has read.
  uint64_t Generation() const {
    unsigned int version = 0;
    if (db_ != nullptr) sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
  }

  // Maps an SQLite result to a registry result; damage is remembered.
  LONG Check(int rc);
  sqlite3_stmt *Statement(const char *sql);

  // Transactions nest: inside an open one, Begin sets a savepoint that
  // Commit releases and Rollback undoes, so one failed call inside a larger
  // change undoes only itself.
  LONG Begin(bool write);
  LONG Commit();
  void Rollback();

 private:
  explicit Store(std::string folder);
  LONG Connect(const std::string &path, int flags);
  LONG Configure();
  LONG Verify();
  LONG CreateSchema();
  LONG OpenEmptyStandIn();
  LONG Exec(const char *sql);

  std::string folder_;
  std::string file_;
  pid_t owner_;
  sqlite3 *db_ = nullptr;
  LONG health_ = ERROR_SUCCESS;
  bool writable_ = false;
  bool stand_in_ = false;
  int open_levels_ = 0;  // transactions begun and not yet ended
  std::unordered_map<const char *, sqlite3_stmt *> statements_;
};

}  // namespace winreg

#endif
