#include "store_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace winreg {
namespace {

bool OwnedByUs(const struct stat &info) { return info.st_uid == 0 || info.st_uid == geteuid(); }

bool WritableByOthers(const struct stat &info) {
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The rules every file and folder of the store must meet, beyond its kind.
Result CheckOwnerAndMode(const struct stat &info, const std::string &path) {
  if (!OwnedByUs(info)) return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kOtherOwner);
  if (WritableByOthers(info)) {
    return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kWritableByOthers);
  }
  return ERROR_SUCCESS;
}

// open(2) failed on `path`: a missing entry is no problem of the store's.
Result FailedToOpen(const std::string &path, int error, LONG wrong_kind) {
  if (error == ENOENT) return ERROR_FILE_NOT_FOUND;
  if (error == ENOTDIR) return Refuse(wrong_kind, path, StoreProblemReason::kWrongKind);
  return FailedOn(path, error);
}

std::string Parent(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr size_t kLargestBuffer = 1 << 20;

// Room to read `fd` in pieces: the whole file when it is small, as a store
// of settings is.
std::vector<char> BufferFor(int fd) {
  struct stat info;
  const size_t size = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size)
                                                                 : kLargestBuffer;
  return std::vector<char>(std::min(size, kLargestBuffer));
}

// Reads `fd` from its start to its end in pieces, adding each to `sum` and
// then handing it to `use` (when given), which fails with errno set; 0, or
// the errno of the first failure.
int ReadWhole(int fd, FileSum *sum,
              const std::function<bool(const char *, size_t, off_t)> &use) {
  std::vector<char> buffer = BufferFor(fd);
  for (off_t offset = 0;;) {
    const ssize_t got = safe_path::ReadAt(fd, buffer.data(), buffer.size(), offset);
    if (got < 0) return errno;
    if (got == 0) return 0;
    sum->Add(buffer.data(), static_cast<size_t>(got));
    if (use && !use(buffer.data(), static_cast<size_t>(got), offset)) return errno;
    offset += got;
  }
}

// The store's refusal for why the walk to its folder stopped.
Result Refused(const safe_path::PathProblem &problem) {
  switch (problem.stop) {
    case safe_path::Stop::kSystemError:
      return FailedToOpen(problem.path, problem.error, ERROR_REGISTRY_IO_FAILED);
    case safe_path::Stop::kSymbolicLink:
    case safe_path::Stop::kLinkOfAnotherUser:
    case safe_path::Stop::kLinkInSharedFolder:
    case safe_path::Stop::kTooManyLinks:
      return Refuse(ERROR_ACCESS_DENIED, problem.path, StoreProblemReason::kSymbolicLink);
    case safe_path::Stop::kOtherOwner:
      return Refuse(ERROR_ACCESS_DENIED, problem.path, StoreProblemReason::kOtherOwner);
    case safe_path::Stop::kWritableByOthers:
      return Refuse(ERROR_ACCESS_DENIED, problem.path, StoreProblemReason::kWritableByOthers);
    case safe_path::Stop::kNotAFolder:
      // A folder that is something else holds no store to call damaged.
      return Refuse(ERROR_REGISTRY_IO_FAILED, problem.path, StoreProblemReason::kWrongKind);
  }
  return FailedOn(problem.path, EINVAL);
}

// StrictModes on the whole path, from `/`.
Result WalkFolders(const std::string &path, safe_path::Walked *walk) {
  const std::optional<safe_path::PathProblem> problem =
      safe_path::WalkFolders(path, safe_path::FolderRule::kStrictModes, walk);
  return problem ? Refused(*problem) : ERROR_SUCCESS;
}

}  // namespace

FileIdentity IdentityOf(const struct stat &info) { return {info.st_dev, info.st_ino}; }

Result Refuse(LONG code, const std::string &path, StoreProblemReason reason) {
  return Result(code, path, reason);
}

Result FailedOn(const std::string &path, int error) {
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
    // An O_NOFOLLOW open met a link: the store's names are never links.
    case ELOOP:
      return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kSymbolicLink);
    default:
      return Refuse(ERROR_REGISTRY_IO_FAILED, path, StoreProblemReason::kInputOutput);
  }
}

Result CheckFolder(const struct stat &info, const std::string &path) {
  if (!S_ISDIR(info.st_mode)) return Refuse(ERROR_REGISTRY_IO_FAILED, path, StoreProblemReason::kWrongKind);
  return CheckOwnerAndMode(info, path);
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

Result OpenTrustedFolder(const std::string &path, Fd *folder, struct stat *info) {
  safe_path::Walked walk;
  const Result result = WalkFolders(path, &walk);
  if (result != ERROR_SUCCESS) return result;
  if (!walk.missing.empty()) return ERROR_FILE_NOT_FOUND;
  // Read, not only walked through: it is synced and its files made.
  *folder = safe_path::Readable(walk.folder);
  if (!folder->is_open()) return FailedOn(path, errno);
  *info = walk.info;
  return ERROR_SUCCESS;
}

Result OpenTrustedFile(const Fd &folder, const std::string &folder_path, const char *name, Fd *file,
                     struct stat *info) {
  const std::string path = folder_path + "/" + name;
  // Non-blocking: a FIFO in its place must not hang the open.
  Fd opened(openat(folder.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!opened.is_open()) return FailedToOpen(path, errno, ERROR_BADDB);
  if (fstat(opened.get(), info) != 0) return FailedOn(path, errno);
  if (!S_ISREG(info->st_mode)) return Refuse(ERROR_BADDB, path, StoreProblemReason::kWrongKind);
  const Result result = CheckOwnerAndMode(*info, path);
  if (result != ERROR_SUCCESS) return result;
  *file = std::move(opened);
  return ERROR_SUCCESS;
}

Result SyncFolder(const Fd &folder, const std::string &path) {
  const int error = safe_path::SyncFolder(folder.get());
  return error == 0 ? ERROR_SUCCESS : FailedOn(path, error);
}

// Each missing folder is made, then opened without following a link and
// checked on its descriptor, from the checked folder above it: a name swapped
// meanwhile is refused, never chmod-ed.
Result MakeFolders(const std::string &folder, Fd *made_folder, struct stat *made_info) {
  safe_path::Walked walk;
  Result result = WalkFolders(folder, &walk);
  if (result != ERROR_SUCCESS) return result;
  std::string path = walk.path;
  // Read, not only walked through: each is synced once its folder is made.
  Fd above = safe_path::Readable(walk.folder);
  if (!above.is_open()) return FailedOn(path, errno);
  for (const std::string &name : walk.missing) {
    const std::string above_path = path;
    path = path == "/" ? "/" + name : path + "/" + name;
    if (mkdirat(above.get(), name.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      return FailedOn(path, errno);
    }
    Fd made;
    struct stat info;
    const std::optional<safe_path::PathProblem> problem = safe_path::OpenLastFolder(
        above, name, path, safe_path::FolderRule::kStrictModes, &made, &info);
    if (problem) return Refused(*problem);
    made = safe_path::Readable(made);
    if (!made.is_open()) return FailedOn(path, errno);
    // Whatever the umask: readers need it.
    if ((info.st_mode & 07777) != kFolderMode && fchmod(made.get(), kFolderMode) != 0) {
      return FailedOn(path, errno);
    }
    info.st_mode = (info.st_mode & ~07777) | kFolderMode;
    result = SyncFolder(above, above_path);
    if (result != ERROR_SUCCESS) return result;
    above = std::move(made);
    walk.info = info;
  }
  *made_folder = std::move(above);
  *made_info = walk.info;
  return ERROR_SUCCESS;
}

// Through this process rather than copy_file_range(2): every byte is read
// for the sum anyway, and on ext4 the kernel's copy is a plain copy too.
Result CopyContents(int from, int to, const std::string &to_path, FileSum *sum) {
  const int error = ReadWhole(from, sum, [to](const char *piece, size_t size, off_t offset) {
    return safe_path::WriteAt(to, piece, size, offset);
  });
  return error == 0 ? ERROR_SUCCESS : FailedOn(to_path, error);
}

Result SumContents(int fd, const std::string &path, uint64_t *sum) {
  FileSum whole;
  const int error = ReadWhole(fd, &whole, nullptr);
  if (error != 0) return FailedOn(path, error);
  *sum = whole.Value();
  return ERROR_SUCCESS;
}

}  // namespace winreg
