#include "store_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace winreg {
namespace {

constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLongestPause = std::chrono::milliseconds(10);
constexpr size_t kRecordSize = 128;  // always written whole, so never truncated

// The store file a writer made last, as it stood when it became the store:
// any write to it since, or another file in its place, changes this.
std::string FileText(const struct stat &info) {
  char text[kRecordSize];
  std::snprintf(text, sizeof text, "%llu %llu %lld %lld.%09ld %lld.%09ld sum=",
                static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino),
                static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                info.st_mtim.tv_nsec, static_cast<long long>(info.st_ctim.tv_sec),
                info.st_ctim.tv_nsec);
  return text;
}

std::string Record(const struct stat &info, uint64_t sum) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sum));
  std::string record = FileText(info) + hex;
  record.resize(kRecordSize - 1, ' ');
  return record + '\n';
}

// Whether the lock file records `info` as the file a writer made last; its
// sum then.
bool Recorded(const Fd &lock, const struct stat &info, uint64_t *sum) {
  char text[kRecordSize + 1];
  const ssize_t got = pread(lock.get(), text, kRecordSize, 0);
  if (got <= 0) return false;
  text[got] = '\0';
  const std::string file = FileText(info);
  unsigned long long recorded = 0;
  if (std::string(text).compare(0, file.size(), file) != 0 ||
      std::sscanf(text + file.size(), "%16llx", &recorded) != 1) {
    return false;
  }
  *sum = recorded;
  return true;
}

// Only a shortcut past the whole check: when it is lost, the next writer
// checks, and a record cut short describes no file.
bool WriteRecord(const Fd &lock, const struct stat &info, uint64_t sum) {
  const std::string text = Record(info, sum);
  return pwrite(lock.get(), text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

}  // namespace

StoreWriter::~StoreWriter() {
  if (next_.is_open() && !published_) unlinkat(folder_.get(), kNextName, 0);
  if (lock_.is_open()) flock(lock_.get(), LOCK_UN);  // also for a child forked meanwhile
}

void StoreWriter::Abandon() {
  published_ = true;  // nothing to remove: the parent's
  folder_.Close();
  current_.Close();
  next_.Close();
  lock_.Close();  // the lock itself stays the parent's
}

LONG StoreWriter::Start(const std::string &folder, const std::function<void()> &before_waiting) {
  folder_path_ = folder;
  next_path_ = PathOf(kNextName);
  struct stat folder_info;
  LONG result = OpenTrustedFolder(folder, &folder_, &folder_info);
  if (result == ERROR_FILE_NOT_FOUND) {
    result = MakeFolders(folder);
    if (result == ERROR_SUCCESS) result = OpenTrustedFolder(folder, &folder_, &folder_info);
  }
  if (result != ERROR_SUCCESS) return result;
  if (!MayWrite(folder_info)) return ERROR_ACCESS_DENIED;
  result = TakeLock(before_waiting);
  if (result != ERROR_SUCCESS) return result;
  // What a writer killed before it finished left behind.
  for (const char *leftover : {kNextName, kReplacedName}) unlinkat(folder_.get(), leftover, 0);
  result = OpenCurrent();
  if (result == ERROR_SUCCESS) result = CreateNext();
  FileSum copied;
  if (result == ERROR_SUCCESS && !fresh_) {
    result = CopyContents(current_.get(), next_.get(), next_path_, &copied);
  }
  // Changed on the medium since a writer made and checked it.
  if (result == ERROR_SUCCESS && known_sound_ && copied.Value() != recorded_sum_) {
    result = Refuse(ERROR_BADDB, PathOf(kStoreName), StoreProblemReason::kDamaged);
  }
  if (result == ERROR_SUCCESS && fstat(next_.get(), &next_info_) != 0) {
    result = FailedOn(next_path_, errno);
  }
  return result;
}

LONG StoreWriter::OpenCurrentForReading(Fd *store) const {
  struct stat info;
  const LONG result = OpenTrustedFile(folder_, folder_path_, kStoreName, store, &info);
  if (result != ERROR_SUCCESS) return result;
  // Under the lock no one else replaces it.
  return IdentityOf(info) == identity() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG StoreWriter::TakeLock(const std::function<void()> &before_waiting) {
  const std::string path = PathOf(kLockName);
  lock_ = Fd(openat(folder_.get(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock_.is_open()) return FailedOn(path, errno);
  struct stat info;
  if (fstat(lock_.get(), &info) != 0) return FailedOn(path, errno);
  if (!S_ISREG(info.st_mode)) return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kWrongKind);
  if (info.st_uid != geteuid()) {
    return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kOtherOwner);
  }
  // No other user may open it, or they could hold it.
  if ((info.st_mode & 077) != 0 && fchmod(lock_.get(), 0600) != 0) return FailedOn(path, errno);
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  auto pause = std::chrono::microseconds(100);
  bool waited = false;
  while (flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return FailedOn(path, errno);
    if (!waited && before_waiting) before_waiting();
    waited = true;
    if (std::chrono::steady_clock::now() >= deadline) {
      lock_.Close();
      return Refuse(ERROR_BUSY, path, StoreProblemReason::kBusy);
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, kLongestPause);
  }
  return ERROR_SUCCESS;
}

LONG StoreWriter::OpenCurrent() {
  const LONG result = OpenTrustedFile(folder_, folder_path_, kStoreName, &current_, &current_info_);
  fresh_ = result == ERROR_FILE_NOT_FOUND || (result == ERROR_SUCCESS && current_info_.st_size == 0);
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  known_sound_ = result == ERROR_SUCCESS && !fresh_ &&
                 Recorded(lock_, current_info_, &recorded_sum_);
  return result;
}

LONG StoreWriter::CreateNext() {
  // 0600 until it is complete: no other user can open, and so hold, it meanwhile.
  next_ = Fd(openat(folder_.get(), kNextName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600));
  return next_.is_open() ? ERROR_SUCCESS : FailedOn(next_path_, errno);
}

// The replaced file stays linked until the folder is synced: freeing a large
// file's blocks inside the rename would hold up the change.
LONG StoreWriter::Publish() {
  uint64_t sum = 0;
  const LONG summed = SumContents(next_.get(), next_path_, &sum);
  if (summed != ERROR_SUCCESS) return summed;
  if (fchmod(next_.get(), kFileMode) != 0 || fsync(next_.get()) != 0) {
    return FailedOn(next_path_, errno);
  }
  const bool kept = linkat(folder_.get(), kStoreName, folder_.get(), kReplacedName, 0) == 0;
  if (renameat(folder_.get(), kNextName, folder_.get(), kStoreName) != 0) {
    const LONG result = FailedOn(PathOf(kStoreName), errno);
    if (kept) unlinkat(folder_.get(), kReplacedName, 0);
    return result;
  }
  published_ = true;
  struct stat info;
  if (fstat(next_.get(), &info) == 0) WriteRecord(lock_, info, sum);
  const LONG result = SyncFolderAfterRename();
  if (kept) unlinkat(folder_.get(), kReplacedName, 0);
  return result;
}

// Every reader sees the new version already: the change is made, and only
// whether it outlives a power cut is in doubt. An interrupted sync is tried
// again. After any other failure a later sync that succeeds proves nothing:
// Linux reports a failed write-back once, to one caller, and may have
// dropped what it could not write.
LONG StoreWriter::SyncFolderAfterRename() {
  if (safe_path::SyncFolder(folder_.get()) == 0) return ERROR_SUCCESS;
  Refuse(ERROR_SUCCESS, PathOf(kStoreName), StoreProblemReason::kNotDurable);
  return ERROR_SUCCESS;
}

}  // namespace winreg
