#include "store.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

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
  store->health_ = store->reader_.Follow();
  if (store->health_ != ERROR_SUCCESS) store->reader_.RememberProblem();
  return store;
}

Store::Store(std::string folder) : folder_(std::move(folder)), owner_(getpid()), reader_(folder_) {}

Store::~Store() = default;

void Store::Abandon() {
  reader_.Abandon();
  if (writer_ != nullptr) writer_->Abandon();
  writer_.reset();
  open_levels_ = 0;
  health_ = ERROR_INVALID_HANDLE;
}

LONG Store::CheckHealth() {
  const LONG result = health();
  const auto &problem = reader_.problem();
  if (result != ERROR_SUCCESS && problem) Refuse(result, problem->path, problem->reason);
  return result;
}

// Writers wait for each other at the lock, up to a bound; never for a reader.
LONG Store::BeginWrite() {
  if (!reader_.writable()) return ERROR_ACCESS_DENIED;
  writer_ = std::make_unique<StoreWriter>();
  LONG result = writer_->Start(folder_, [this] { reader_.LetGo(); });
  if (result != ERROR_SUCCESS) {
    writer_.reset();
    return result;
  }
  result = reader_.BeginOnCopy(*writer_);
  // A file no writer of ours made is checked whole before it is changed.
  if (result == ERROR_SUCCESS && !writer_->fresh() && !writer_->known_sound()) {
    result = reader_.CheckWhole();
  }
  if (result == ERROR_SUCCESS) {
    changes_before_ = reader_.total_changes();
    return ERROR_SUCCESS;
  }
  DiscardWrite();
  return result;
}

// A change that changed nothing leaves the store as it is: reading creates
// nothing.
LONG Store::CommitWrite() {
  const bool changed = reader_.total_changes() != changes_before_;
  LONG result = reader_.Exec("COMMIT");
  if (result == ERROR_SUCCESS && !changed) {
    reader_.ShowSource(*writer_);
  } else {
    if (result == ERROR_SUCCESS) result = writer_->Publish();
    if (result == ERROR_SUCCESS) {
      result = reader_.ShowPublished(*writer_);
    } else {
      reader_.LetGo();
    }
  }
  EndWrite();
  return result;
}

void Store::DiscardWrite() {
  reader_.DiscardCopy(*writer_);
  EndWrite();
}

void Store::EndWrite() {
  writer_.reset();
  ++changes_made_;
}

LONG Store::Begin(bool write) {
  if (open_levels_ == 0 && change_pending_ && write) {
    const LONG result = BeginPendingChange();
    if (result != ERROR_SUCCESS) return result;
  }
  if (open_levels_ > 0) {
    if (reader_.damaged()) return ERROR_BADDB;
    const LONG result = reader_.Exec("SAVEPOINT level");
    if (result == ERROR_SUCCESS) ++open_levels_;
    return result;
  }
  if (health() != ERROR_SUCCESS) return CheckHealth();
  const LONG result = write ? BeginWrite() : reader_.Follow();
  if (result == ERROR_SUCCESS) {
    open_levels_ = 1;
  } else if (!write) {
    health_ = result;  // opened again by the next call
    reader_.RememberProblem();
  }
  return result;
}

LONG Store::Commit() {
  if (open_levels_ > 1) {
    const LONG result = reader_.Exec("RELEASE level");
    if (result != ERROR_SUCCESS) {
      Rollback();
      return result;
    }
    --open_levels_;
    if (writer_ != nullptr) ++changes_made_;
    return ERROR_SUCCESS;
  }
  open_levels_ = 0;
  if (writer_ == nullptr) return reader_.damaged() ? ERROR_BADDB : ERROR_SUCCESS;
  if (reader_.damaged()) {
    DiscardWrite();
    return ERROR_BADDB;
  }
  return CommitWrite();
}

void Store::Rollback() {
  if (open_levels_ > 1) {
    reader_.Exec("ROLLBACK TO level; RELEASE level");
    --open_levels_;
    if (writer_ != nullptr) ++changes_made_;
    return;
  }
  open_levels_ = 0;
  if (writer_ != nullptr) DiscardWrite();
}

LONG Store::BeginPendingChange() {
  change_pending_ = false;
  return Begin(true);
}

LONG Store::BeginChange(int *levels_before) {
  if (open_levels_ == 0 && !change_pending_) {
    if (health() != ERROR_SUCCESS) return CheckHealth();
    const LONG result = reader_.Follow();
    if (result != ERROR_SUCCESS) return result;
    if (!reader_.shows_file()) {
      *levels_before = 0;
      change_pending_ = true;
      return ERROR_SUCCESS;
    }
  }
  if (open_levels_ == 0 && change_pending_) {  // a change inside: the outer one begins now
    const LONG result = BeginPendingChange();
    if (result != ERROR_SUCCESS) return result;
  }
  *levels_before = open_levels_;
  return Begin(true);
}

LONG Store::EndChange(int levels_before, bool keep) {
  if (levels_before == 0) change_pending_ = false;
  if (open_levels_ <= levels_before) return ERROR_SUCCESS;  // it never wrote
  if (keep) return Commit();
  Rollback();
  return ERROR_SUCCESS;
}

}  // namespace winreg
