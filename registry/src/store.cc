#include "store.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "query.h"
#include "registry_store.h"

namespace winreg {
namespace {

constexpr char kDefaultFolder[] = "/var/lib/winreg";

}  // namespace

std::string StoreFolder() {
  const char *folder = std::getenv("WINREG_DIR");
  return folder != nullptr && *folder != '\0' ? folder : kDefaultFolder;
}

std::string StoreFilePath() { return StoreFolder() + "/" + kStoreName; }

std::shared_ptr<Store> Store::Open(const std::string &folder) {
  std::shared_ptr<Store> store(new Store(folder));
  store->health_ = Lasting(store->connection_.Follow());
  return store;
}

// A version replaced while it was being opened is no state of the store: the
// call is made again and opens the next one, which a health kept would refuse
// for as long as the store lives (every handle opened on it).
Result Store::Lasting(const Result &opened) {
  return opened.replaced_under_read() ? Result(ERROR_SUCCESS) : opened;
}

Store::Store(std::string folder)
    : folder_(std::move(folder)), owner_(getpid()), connection_(folder_) {}

Store::~Store() = default;

void Store::Abandon() {
  connection_.Abandon();
  if (write_ != nullptr) write_->Abandon();
  write_.reset();
  open_levels_ = 0;
  changes_at_level_.clear();
  health_ = ERROR_INVALID_HANDLE;
}

// Writers wait for each other at the lock, up to a bound; never for a reader.
Result Store::BeginWrite() {
  if (!connection_.writable()) return ERROR_ACCESS_DENIED;
  write_ = std::make_unique<WriteLoan>(connection_);
  const Result result = write_->Begin(folder_);
  if (result != ERROR_SUCCESS) {
    write_.reset();
    ++changes_made_;  // the connection may show another file now
  }
  return result;
}

Result Store::CommitWrite() {
  const Result result = write_->Commit();
  write_.reset();
  ++changes_made_;
  return result;
}

void Store::DiscardWrite() {
  write_->Discard();
  write_.reset();
  ++changes_made_;
}

Result Store::Begin(bool write) {
  if (open_levels_ == 0 && change_pending_ && write) {
    const Result result = BeginPendingChange();
    if (result != ERROR_SUCCESS) return result;
  }
  if (open_levels_ > 0) {
    if (connection_.damaged()) return connection_.damage();
    const Result result = Run("SAVEPOINT level");
    if (result == ERROR_SUCCESS) {
      ++open_levels_;
      changes_at_level_.push_back(connection_.total_changes());
    }
    return result;
  }
  const Result health_now = health();
  if (health_now != ERROR_SUCCESS) return health_now;
  const Result result = write ? BeginWrite() : connection_.Follow();
  if (result == ERROR_SUCCESS) {
    open_levels_ = 1;
  } else if (!write) {
    health_ = Lasting(result);  // opened again by the next call
  }
  return result;
}

// Statements of the transactions themselves, prepared once.
Result Store::Run(const char *sql) { return Query(connection_, sql).Run(); }

Result Store::Commit() {
  if (open_levels_ > 1) {
    const Result result = Run("RELEASE level");
    if (result != ERROR_SUCCESS) {
      Rollback();
      return result;
    }
    --open_levels_;
    changes_at_level_.pop_back();
    if (write_ != nullptr) ++changes_made_;
    return ERROR_SUCCESS;
  }
  open_levels_ = 0;
  if (write_ == nullptr) return connection_.damage();
  if (connection_.damaged()) {
    const Result damage = connection_.damage();
    DiscardWrite();
    return damage;
  }
  return CommitWrite();
}

void Store::Rollback() {
  if (open_levels_ > 1) {
    // Nothing to undo is released: SQLite reads its schema again after every
    // rollback to a savepoint, which would cost each call of a long change.
    if (connection_.total_changes() != changes_at_level_.back()) Run("ROLLBACK TO level");
    Run("RELEASE level");
    --open_levels_;
    changes_at_level_.pop_back();
    if (write_ != nullptr) ++changes_made_;
    return;
  }
  open_levels_ = 0;
  if (write_ != nullptr) DiscardWrite();
}

Result Store::BeginPendingChange() {
  change_pending_ = false;
  return Begin(true);
}

Result Store::BeginChange(int *levels_before) {
  if (open_levels_ == 0 && !change_pending_) {
    const Result health_now = health();
    if (health_now != ERROR_SUCCESS) return health_now;
    const Result result = connection_.Follow();
    if (result != ERROR_SUCCESS) return result;
    if (!connection_.shows_file()) {
      *levels_before = 0;
      change_pending_ = true;
      return ERROR_SUCCESS;
    }
  }
  if (open_levels_ == 0 && change_pending_) {  // a change inside: the outer one begins now
    const Result result = BeginPendingChange();
    if (result != ERROR_SUCCESS) return result;
  }
  *levels_before = open_levels_;
  return Begin(true);
}

Result Store::EndChange(int levels_before, bool keep) {
  if (levels_before == 0) change_pending_ = false;
  if (open_levels_ <= levels_before) return ERROR_SUCCESS;  // it never wrote
  if (keep) return Commit();
  Rollback();
  return ERROR_SUCCESS;
}

}  // namespace winreg
