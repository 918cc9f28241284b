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

constexpr size_t kLargestBuffer = 1 << 20;

// Room to read `fd` in pieces: the whole file when it is small, as a store
// of settings is.
std::vector<char> BufferFor(int fd) {
  struct stat info;
  const size_t size = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size)
                                                                 : kLargestBuffer;
  return std::vector<char>(std::min(size, kLargestBuffer));
}

// pread(2) until `size` bytes or the end of the file; how many it read.
ssize_t ReadFully(int fd, char *buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFully(int fd, const char *buffer, size_t size, off_t offset) {
  for (size_t done = 0; done < size;) {
    const ssize_t put = pwrite(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Reads `fd` from its start to its end in pieces, adding each to `sum` and
// then handing it to `use` (when given), which fails with errno set; 0, or
// the errno of the first failure.
int ReadWhole(int fd, FileSum *sum,
              const std::function<bool(const char *, size_t, off_t)> &use) {
  std::vector<char> buffer = BufferFor(fd);
  for (off_t offset = 0;;) {
    const ssize_t got = ReadFully(fd, buffer.data(), buffer.size(), offset);
    if (got < 0) return errno;
    if (got == 0) return 0;
    sum->Add(buffer.data(), static_cast<size_t>(got));
    if (use && !use(buffer.data(), static_cast<size_t>(got), offset)) return errno;
    offset += got;
  }
}

constexpr int kMostLinksFollowed = 40;  // the kernel's own bound

std::string Child(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The names of `path`'s folders, made absolute from the working folder.
std::vector<std::string> Components(const std::string &path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) absolute = std::string(cwd) + "/" + path;
  }
  std::vector<std::string> names;
  for (size_t start = 0; start < absolute.size();) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    std::string name = absolute.substr(start, end - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

// Opens the folder `name` in `above` without following a link and checks it
// on its descriptor. A folder others may write is allowed only above the
// store's own and only when sticky: then no one else can take away or rename
// the folder below it, which must belong to root or this user in turn.
Result OpenChecked(const Fd &above, const std::string &name, const std::string &path, bool last,
                 Fd *folder, struct stat *info) {
  Fd opened(openat(above.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.is_open()) {
    const int error = errno;
    struct stat entry;
    if ((error == ENOTDIR || error == ELOOP) &&
        fstatat(above.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode)) {
      return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kSymbolicLink);
    }
    // A folder that is something else holds no store to call damaged.
    return FailedToOpen(path, error, ERROR_REGISTRY_IO_FAILED);
  }
  if (fstat(opened.get(), info) != 0) return FailedOn(path, errno);
  if (!OwnedByUs(*info)) return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kOtherOwner);
  const bool sticky = (info->st_mode & S_ISVTX) != 0;
  if (WritableByOthers(*info) && (last || !sticky)) {
    return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kWritableByOthers);
  }
  *folder = std::move(opened);
  return ERROR_SUCCESS;
}

// How far a path's folders exist, each checked from `/` down.
struct FolderWalk {
  Fd reached;  // the deepest folder that exists
  struct stat reached_info = {};
  std::string reached_path;
  std::vector<std::string> missing;  // the names below it that do not exist yet
};

// The link `name` in the checked folder `above`, when it belongs to root or
// this user (a link of anyone else's is refused when opened); its target.
bool TrustedLink(const Fd &above, const std::string &name, std::string *target) {
  struct stat entry;
  if (fstatat(above.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(entry.st_mode) || !OwnedByUs(entry)) {
    return false;
  }
  char text[PATH_MAX];
  const ssize_t length = readlinkat(above.get(), name.c_str(), text, sizeof text - 1);
  if (length <= 0) return false;
  target->assign(text, static_cast<size_t>(length));
  return true;
}

// StrictModes on the whole path: every folder from `/` down is checked on
// its own descriptor, opened from the one above. A trusted link on the way
// (not the store's folder itself) is followed, its target checked from `/`.
Result WalkFolders(const std::string &path, FolderWalk *walk) {
  std::vector<std::string> names = Components(path);
  for (int links = 0; links <= kMostLinksFollowed; ++links) {
    walk->reached = Fd(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    walk->reached_path = "/";
    walk->missing.clear();
    if (!walk->reached.is_open() || fstat(walk->reached.get(), &walk->reached_info) != 0) {
      return FailedOn("/", errno);
    }
    const Result root = CheckOwnerAndMode(walk->reached_info, "/");
    if (root != ERROR_SUCCESS) return root;
    size_t i = 0;
    std::string target;
    for (; i < names.size(); ++i) {
      const bool last = i + 1 == names.size();
      const std::string here = Child(walk->reached_path, names[i]);
      if (!last && TrustedLink(walk->reached, names[i], &target)) break;
      Fd next;
      struct stat info;
      Result result = OpenChecked(walk->reached, names[i], here, last, &next, &info);
      // A file on the way: the store's folder is what cannot be a folder.
      if (!last && result.Is(StoreProblemReason::kWrongKind)) {
        result = Refuse(result.code(), path, StoreProblemReason::kWrongKind);
      }
      if (result == ERROR_FILE_NOT_FOUND) {
        walk->missing.assign(names.begin() + static_cast<long>(i), names.end());
        return ERROR_SUCCESS;
      }
      if (result != ERROR_SUCCESS) return result;
      walk->reached = std::move(next);
      walk->reached_info = info;
      walk->reached_path = here;
    }
    if (i == names.size()) return ERROR_SUCCESS;
    std::vector<std::string> resolved =
        Components(target[0] == '/' ? target : walk->reached_path + "/" + target);
    resolved.insert(resolved.end(), names.begin() + static_cast<long>(i) + 1, names.end());
    names = std::move(resolved);
  }
  return Refuse(ERROR_ACCESS_DENIED, path, StoreProblemReason::kSymbolicLink);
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
  FolderWalk walk;
  const Result result = WalkFolders(path, &walk);
  if (result != ERROR_SUCCESS) return result;
  if (!walk.missing.empty()) return ERROR_FILE_NOT_FOUND;
  *folder = std::move(walk.reached);
  *info = walk.reached_info;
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
  return fsync(folder.get()) == 0 ? ERROR_SUCCESS : FailedOn(path, errno);
}

// Each missing folder is made, then opened without following a link and
// checked on its descriptor, from the checked folder above it: a name swapped
// meanwhile is refused, never chmod-ed.
Result MakeFolders(const std::string &folder, Fd *made_folder, struct stat *made_info) {
  FolderWalk walk;
  Result result = WalkFolders(folder, &walk);
  if (result != ERROR_SUCCESS) return result;
  std::string path = walk.reached_path;
  for (const std::string &name : walk.missing) {
    path = Child(path, name);
    if (mkdirat(walk.reached.get(), name.c_str(), kFolderMode) != 0 && errno != EEXIST) {
      return FailedOn(path, errno);
    }
    Fd made;
    struct stat info;
    result = OpenChecked(walk.reached, name, path, /*last=*/true, &made, &info);
    if (result != ERROR_SUCCESS) return result;
    // Whatever the umask: readers need it.
    if ((info.st_mode & 07777) != kFolderMode && fchmod(made.get(), kFolderMode) != 0) {
      return FailedOn(path, errno);
    }
    info.st_mode = (info.st_mode & ~07777) | kFolderMode;
    result = SyncFolder(walk.reached, walk.reached_path);
    if (result != ERROR_SUCCESS) return result;
    walk.reached = std::move(made);
    walk.reached_info = info;
    walk.reached_path = path;
  }
  *made_folder = std::move(walk.reached);
  *made_info = walk.reached_info;
  return ERROR_SUCCESS;
}

// Through this process rather than copy_file_range(2): every byte is read
// for the sum anyway, and on ext4 the kernel's copy is a plain copy too.
Result CopyContents(int from, int to, const std::string &to_path, FileSum *sum) {
  const int error = ReadWhole(from, sum, [to](const char *piece, size_t size, off_t offset) {
    return WriteFully(to, piece, size, offset);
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
