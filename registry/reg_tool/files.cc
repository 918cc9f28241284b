#include "files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "messages.h"

namespace reg_tool {
namespace {

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  // Closes now, for close() may report a write that failed.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Failure ReadFailure(const std::string &path, const std::string &why) {
  return Failure{"não foi possível ler o arquivo " + path + ": " + why};
}

Failure WriteFailure(const std::string &path, const std::string &why) {
  return Failure{"não foi possível gravar o arquivo " + path + ": " + why};
}

// Why something that is not a regular file cannot be used.
std::string WhatItIs(mode_t mode) {
  if (S_ISLNK(mode)) return "é um link simbólico, e reg não segue links";
  if (S_ISDIR(mode)) return "é uma pasta, não um arquivo";
  if (S_ISFIFO(mode)) return "é um pipe (FIFO), não um arquivo comum";
  if (S_ISSOCK(mode)) return "é um socket, não um arquivo comum";
  return "é um dispositivo, não um arquivo comum";
}

bool WriteAll(int fd, const std::string &bytes) {
  for (size_t written = 0; written < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

// The mode a new file gets from the umask, as open() with 0666 would give it.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the new file what the one it replaces had (`old` is null for none).
bool TakeOver(int fd, const struct stat *old) {
  if (old == nullptr) return fchmod(fd, NewFileMode()) == 0;
  // Permission bits only: a set-id bit has no place on an exported file.
  if (fchmod(fd, old->st_mode & 0777) != 0) return false;
  return geteuid() != 0 || fchown(fd, old->st_uid, old->st_gid) == 0;
}

// A new file of a name no one can have guessed, in the folder; -1 and errno when not.
int CreateUnique(int folder, std::string *name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    static const char kDigits[] = "0123456789abcdef";
    *name = ".reg-export-";
    for (unsigned char byte : random) {
      *name += kDigits[byte >> 4];
      *name += kDigits[byte & 0xF];
    }
    const int fd = openat(folder, name->c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// What is at `name` in the folder, seen without following a link; false when nothing is.
Parsed<bool> StatTarget(int folder, const std::string &path, struct stat *info) {
  if (NameOf(path).empty()) return WriteFailure(path, WhatItIs(S_IFDIR));
  if (fstatat(folder, NameOf(path).c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return WriteFailure(path, SystemErrorText(errno));
  }
  if (!S_ISREG(info->st_mode)) return WriteFailure(path, WhatItIs(info->st_mode));
  return true;
}

int OpenFolder(const std::string &path) {
  return open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::optional<Failure> WriteNew(int folder, const std::string &path, const std::string &bytes,
                                const struct stat *old) {
  std::string temporary;
  Descriptor file(CreateUnique(folder, &temporary));
  if (file.get() < 0) return WriteFailure(path, SystemErrorText(errno));
  bool written = TakeOver(file.get(), old) && WriteAll(file.get(), bytes) && fsync(file.get()) == 0;
  int error = errno;
  if (!file.Close() && written) {
    written = false;
    error = errno;
  }
  // rename() puts the new file at the name: whatever is there now, even a
  // link swapped in since the check, is replaced, never followed.
  if (written && renameat(folder, temporary.c_str(), folder, NameOf(path).c_str()) == 0) {
    return fsync(folder) == 0 ? std::nullopt
                              : std::optional<Failure>(WriteFailure(path, SystemErrorText(errno)));
  }
  if (written) error = errno;
  unlinkat(folder, temporary.c_str(), 0);
  return WriteFailure(path, SystemErrorText(error));
}

}  // namespace

Parsed<std::string> ReadRegularFile(const std::string &path, size_t max_bytes) {
  // O_NONBLOCK: opening a pipe must not wait for a writer before it is refused.
  Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ELOOP) return ReadFailure(path, WhatItIs(S_IFLNK));
    return ReadFailure(path, SystemErrorText(errno));
  }
  struct stat info;
  if (fstat(file.get(), &info) != 0) return ReadFailure(path, SystemErrorText(errno));
  if (!S_ISREG(info.st_mode)) return ReadFailure(path, WhatItIs(info.st_mode));
  const std::string too_big = "tem mais de " + std::to_string(max_bytes >> 20) +
                              " MB, mais do que um arquivo .reg pode ter aqui";
  if (static_cast<unsigned long long>(info.st_size) > max_bytes) return ReadFailure(path, too_big);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ReadFailure(path, SystemErrorText(errno));
    if (n == 0) return bytes;
    // A file that grows while it is read is held to the same bound.
    if (bytes.size() + static_cast<size_t>(n) > max_bytes) return ReadFailure(path, too_big);
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

Parsed<bool> ExportTargetExists(const std::string &path) {
  Descriptor folder(OpenFolder(path));
  if (folder.get() < 0) return WriteFailure(path, SystemErrorText(errno));
  struct stat info;
  return StatTarget(folder.get(), path, &info);
}

std::optional<Failure> SaveFile(const std::string &path, const std::string &bytes) {
  Descriptor folder(OpenFolder(path));
  if (folder.get() < 0) return WriteFailure(path, SystemErrorText(errno));
  struct stat old;
  const Parsed<bool> exists = StatTarget(folder.get(), path, &old);
  if (!exists) return Failure{exists.why()};
  return WriteNew(folder.get(), path, bytes, *exists ? &old : nullptr);
}

}  // namespace reg_tool
