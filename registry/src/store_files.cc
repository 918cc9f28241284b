#include "store_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace winreg {
namespace {

thread_local std::optional<StoreProblem> last_problem;

bool OwnedByUs(const struct stat &info) { return info.st_uid == 0 || info.st_uid == geteuid(); }

bool WritableByOthers(const struct stat &info) {
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The rules every file and folder of the store must meet, beyond its kind.
LONG CheckOwnerAndMode(const struct stat &info, const std::string &path) {
  if (!OwnedByUs(info)) return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kOtherOwner);
  if (WritableByOthers(info)) {
    return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kWritableByOthers);
  }
  return ERROR_SUCCESS;
}

// open(2) failed on `path`: a missing entry is no problem of the store's.
LONG FailedToOpen(const std::string &path, int error, LONG wrong_kind) {
  if (error == ENOENT) return ERROR_FILE_NOT_FOUND;
  if (error == ELOOP) {
    return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kSymbolicLink);
  }
  if (error == ENOTDIR) return Refuse(wrong_kind, path, StoreProblemReason::kWrongKind);
  return FailedOn(path, error);
}

std::string Parent(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies with read(2) and write(2), where the file systems cannot copy themselves.
LONG CopyByReading(int from, int to, off_t offset, const std::string &to_path) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = pread(from, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailedOn(to_path, errno);
    if (got == 0) return ERROR_SUCCESS;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = pwrite(to, buffer + done, static_cast<size_t>(got - done), offset + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return FailedOn(to_path, errno);
      done += put;
    }
    offset += got;
  }
}

}  // namespace

Fd &Fd::operator=(Fd &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int Fd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

FileIdentity IdentityOf(const struct stat &info) { return {info.st_dev, info.st_ino}; }

LONG Refuse(LONG result, const std::string &path, StoreProblemReason reason) {
  last_problem = StoreProblem{path, reason};
  return result;
}

void ForgetStoreProblem() { last_problem.reset(); }

std::optional<StoreProblem> LastStoreProblem() { return last_problem; }

LONG FailedOn(const std::string &path, int error) {
  switch (error) {
    case EROFS:
      return Refuse(ERROR_WRITE_PROTECT, path, StoreProblemReason::kReadOnlyFileSystem);
    case ENOSPC:
    case EDQUOT:
      return Refuse(ERROR_DISK_FULL, path, StoreProblemReason::kDiskFull);
    case EACCES:
    case EPERM:
      return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kNoAccess);
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return Refuse(ERROR_REGISTRY_IO_FAILED, path, StoreProblemReason::kInputOutput);
  }
}

bool MayWrite(const struct stat &folder) { return geteuid() == 0 || folder.st_uid == geteuid(); }

// Read-only file systems count: the write itself then says so.
bool MayCreate(const std::string &folder) {
  std::string existing = folder;
  struct stat info;
  while (lstat(existing.c_str(), &info) != 0 && errno == ENOENT && existing != "/" &&
         existing != ".") {
    existing = Parent(existing);
  }
  return faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) == 0 || errno == EROFS;
}

LONG OpenTrustedFolder(const std::string &path, Fd *folder, struct stat *info) {
  Fd opened(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.is_open()) {
    const int error = errno;
    struct stat entry;
    if (error == ENOTDIR && lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
      return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kSymbolicLink);
    }
    return FailedToOpen(path, error, ERROR_BADDB);
  }
  if (fstat(opened.get(), info) != 0) return FailedOn(path, errno);
  const LONG result = CheckOwnerAndMode(*info, path);
  if (result != ERROR_SUCCESS) return result;
  *folder = std::move(opened);
  return ERROR_SUCCESS;
}

LONG OpenTrustedFile(const Fd &folder, const std::string &folder_path, const char *name, Fd *file,
                     struct stat *info) {
  const std::string path = folder_path + "/" + name;
  // Non-blocking: a FIFO in its place must not hang the open.
  Fd opened(openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!opened.is_open()) return FailedToOpen(path, errno, ERROR_BADDB);
  if (fstat(opened.get(), info) != 0) return FailedOn(path, errno);
  if (!S_ISREG(info->st_mode)) return Refuse(ERROR_BADDB, path, StoreProblemReason::kWrongKind);
  const LONG result = CheckOwnerAndMode(*info, path);
  if (result != ERROR_SUCCESS) return result;
  *file = std::move(opened);
  return ERROR_SUCCESS;
}

LONG SyncFolder(const Fd &folder, const std::string &path) {
  return fsync(folder.get()) == 0 ? ERROR_SUCCESS : FailedOn(path, errno);
}

// A '/' first in the path is the root, not a separator; any later one is.
LONG MakeFolders(const std::string &folder) {
  for (size_t end = 0; end != std::string::npos;) {
    end = folder.find('/', end + 1);
    const std::string prefix = folder.substr(0, end);
    if (mkdir(prefix.c_str(), kFolderMode) != 0) {
      if (errno == EEXIST) continue;
      return FailedOn(prefix, errno);
    }
    // Whatever the umask: readers need it.
    if (chmod(prefix.c_str(), kFolderMode) != 0) return FailedOn(prefix, errno);
    const std::string parent = Parent(prefix);
    Fd above(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.is_open()) return FailedOn(parent, errno);
    const LONG result = SyncFolder(above, parent);
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

LONG CopyContents(int from, int to, const std::string &to_path) {
  off_t in = 0;
  off_t out = 0;
  for (;;) {
    const ssize_t copied = copy_file_range(from, &in, to, &out, 1 << 30, 0);
    if (copied == 0) return ERROR_SUCCESS;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      return CopyByReading(from, to, in, to_path);
    }
    return FailedOn(to_path, errno);
  }
}

}  // namespace winreg
