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
// any write to it since, or another file in its place, changes this. Not the
// device number, which the same medium attached again changes: damage on it
// would then pass as a file no writer of ours made, checked only for its
// shape, and be recorded as sound.
std::string FileText(const struct stat &info) {
  char text[kRecordSize];
  std::snprintf(text, sizeof text, "ino=%llu %lld %lld.%09ld %lld.%09ld sum=",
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
  next_for_reading_.Close();
  lock_.Close();  // the lock itself stays the parent's
}

Result StoreWriter::Start(const std::string &folder, const Fd &checked,
                          const std::function<void()> &before_waiting) {
  folder_path_ = folder;
  next_path_ = PathOf(kNextName);
  Result result = OpenFolder(folder, checked);
  if (result != ERROR_SUCCESS) return result;
  result = TakeLock(before_waiting);
  if (result != ERROR_SUCCESS) return result;
  // What a writer killed before it finished left behind; the version kept
  // whole under kReplacedName stays, to be cut by the next change.
  unlinkat(folder_.get(), kNextName, 0);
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

// The folder the connection checked, while the path still names it and it
// still passes its own check: the folders above it were checked with it, and
// every file is opened from its descriptor. Else the whole path again.
Result StoreWriter::OpenFolder(const std::string &folder, const Fd &checked) {
  struct stat info;
  struct stat named;
  if (checked.is_open() && fstat(checked.get(), &info) == 0 && stat(folder.c_str(), &named) == 0 &&
      IdentityOf(info) == IdentityOf(named) && CheckFolder(info, folder) == ERROR_SUCCESS) {
    folder_ = Fd(fcntl(checked.get(), F_DUPFD_CLOEXEC, 0));
    if (!folder_.is_open()) return FailedOn(folder, errno);
  } else {
    Result result = OpenTrustedFolder(folder, &folder_, &info);
    if (result == ERROR_FILE_NOT_FOUND) result = MakeFolders(folder, &folder_, &info);
    if (result != ERROR_SUCCESS) return result;
  }
  return MayWrite(info) ? Result(ERROR_SUCCESS) : Result(ERROR_ACCESS_DENIED);
}

Result StoreWriter::TakeLock(const std::function<void()> &before_waiting) {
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

Result StoreWriter::OpenCurrent() {
  const Result result = OpenTrustedFile(folder_, folder_path_, kStoreName, &current_, &current_info_);
  fresh_ = result == ERROR_FILE_NOT_FOUND || (result == ERROR_SUCCESS && current_info_.st_size == 0);
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  known_sound_ = result == ERROR_SUCCESS && !fresh_ &&
                 Recorded(lock_, current_info_, &recorded_sum_);
  return result;
}

Result StoreWriter::CreateNext() {
  // 0600 until it is complete: no other user can open, and so hold, it meanwhile.
  next_ = Fd(openat(folder_.get(), kNextName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600));
  if (!next_.is_open()) return FailedOn(next_path_, errno);
  // Under the lock no one else names a file so.
  next_for_reading_ = Fd(openat(folder_.get(), kNextName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return next_for_reading_.is_open() ? Result(ERROR_SUCCESS) : FailedOn(next_path_, errno);
}

// The version this change replaces takes kReplacedName, kept whole, and the
// one kept there before is cut once this change is durable. Its blocks are
// freed after the rename, never inside it: that would hold up the change.
Result StoreWriter::Publish() {
  uint64_t sum = 0;
  const Result summed = SumContents(next_.get(), next_path_, &sum);
  if (summed != ERROR_SUCCESS) return summed;
  if (fchmod(next_.get(), kFileMode) != 0 || fsync(next_.get()) != 0) {
    return FailedOn(next_path_, errno);
  }
  const Fd kept_before(
      openat(folder_.get(), kReplacedName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  unlinkat(folder_.get(), kReplacedName, 0);
  // Kept whole until the next change; without the link nothing is kept, and a
  // reader of the replaced version makes its call again all the same.
  [[maybe_unused]] const int kept =
      linkat(folder_.get(), kStoreName, folder_.get(), kReplacedName, 0);
  if (renameat(folder_.get(), kNextName, folder_.get(), kStoreName) != 0) {
    return FailedOn(PathOf(kStoreName), errno);
  }
  published_ = true;
  struct stat info;
  if (fstat(next_.get(), &info) == 0) WriteRecord(lock_, info, sum);
  const Result result = SyncFolderAfterRename();
  if (!result.problem()) CutShort(kept_before);
  return result;
}

// Any user may open a version and keep it open, or link it elsewhere on its
// file system: its blocks would stay allocated for as long as they like, and
// a few such versions fill a small file system. Cut short, a version holds no
// block, whoever holds it; our own readers then read its end as a failure
// (fd_vfs.h) and make their call again on the store. The version just
// replaced is kept whole until the next change, so that a reader fails only
// when two changes are published during one of its calls.
// Only once this change is durable: until then, after a power cut, the
// store's name could lead back to a version before it. Never the version
// this change replaced, which a writer killed before its rename left there.
void StoreWriter::CutShort(const Fd &kept_before) {
  struct stat info;
  if (kept_before.is_open() && fstat(kept_before.get(), &info) == 0 && S_ISREG(info.st_mode) &&
      IdentityOf(info) != IdentityOf(current_info_) && IdentityOf(info) != IdentityOf(next_info_)) {
    // Only space to win: a failure leaves the version as it was.
    [[maybe_unused]] const int cut = ftruncate(kept_before.get(), 0);
  }
}

// Every reader sees the new version already: the change is made, and only
// whether it outlives a power cut is in doubt. An interrupted sync is tried
// again. After any other failure a later sync that succeeds proves nothing:
// Linux reports a failed write-back once, to one caller, and may have
// dropped what it could not write.
Result StoreWriter::SyncFolderAfterRename() {
  if (safe_path::SyncFolder(folder_.get()) == 0) return ERROR_SUCCESS;
  return Refuse(ERROR_SUCCESS, PathOf(kStoreName), StoreProblemReason::kNotDurable);
}

}  // namespace winreg
