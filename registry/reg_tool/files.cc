#include "files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "messages.h"
#include "text.h"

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
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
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
    *name = ".reg-export-";
    for (unsigned char byte : random) AppendHexByte(byte, HexLetters::kSmall, name);
    const int fd = openat(folder, name->c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A sticky folder that others may write (/tmp) keeps each user's files that
// user's: root does not replace one of another user there, as the kernel's
// protected_regular keeps it from writing into one.
bool OthersFileInSharedFolder(int folder, const struct stat &file) {
  struct stat shared;
  if (fstat(folder, &shared) != 0) return false;
  const bool open_to_others = (shared.st_mode & S_ISVTX) && (shared.st_mode & (S_IWGRP | S_IWOTH));
  return open_to_others && file.st_uid != geteuid() && file.st_uid != shared.st_uid;
}

// What is at `name` in the folder, seen without following a link; false when nothing is.
Parsed<bool> StatTarget(int folder, const std::string &path, struct stat *info) {
  if (NameOf(path).empty()) return WriteFailure(path, WhatItIs(S_IFDIR));
  if (fstatat(folder, NameOf(path).c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return WriteFailure(path, SystemErrorText(errno));
  }
  if (!S_ISREG(info->st_mode)) return WriteFailure(path, WhatItIs(info->st_mode));
  if (OthersFileInSharedFolder(folder, *info)) {
    return WriteFailure(path, "pertence a outro usuário, em uma pasta que outros podem alterar, "
                              "e reg não o substitui");
  }
  return true;
}

// Links followed on the way to one folder, at most, as the kernel allows.
constexpr int kMaxLinks = 40;

// The target of the link `name` in `folder`.
std::optional<std::string> LinkTarget(int folder, const std::string &name) {
  std::string target(4096, '\0');
  const ssize_t n = readlinkat(folder, name.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(n));
  return target;
}

// Goes down `path` from `start` (a descriptor it takes), one folder at a
// time, each opened from the one before without following it. A folder on
// the way that is a link is followed only when root or this user owns it:
// one another user planted must not lead root elsewhere. The folder reached
// (O_PATH), or -1 with errno set, or with `*planted` naming that link.
int Descend(int start, const std::string &path, int *links_left, std::string *planted) {
  Descriptor current(start);
  if (current.get() < 0) return -1;
  for (size_t begin = 0; begin <= path.size();) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(begin, end - begin);
    begin = end + 1;
    if (part.empty() || part == ".") continue;
    int next = openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      struct stat link;
      if (fstatat(current.get(), part.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISLNK(link.st_mode)) {
        errno = error;
        return -1;
      }
      if (link.st_uid != 0 && link.st_uid != geteuid()) {
        *planted = part;
        return -1;
      }
      const std::optional<std::string> target = LinkTarget(current.get(), part);
      if (--*links_left < 0 || !target || target->empty()) {
        errno = ELOOP;
        return -1;
      }
      const int from = target->front() == '/'
                           ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                           : openat(current.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
      next = Descend(from, *target, links_left, planted);
      if (next < 0) return -1;
    }
    current.Reset(next);
  }
  return current.Release();
}

// The folder `path` lies in, reached as Descend does; O_RDONLY when it must
// be synced, else O_PATH. -1 and *why when not.
int OpenFolder(const std::string &path, bool to_sync, std::string *why) {
  const std::string folder = FolderOf(path);
  int links_left = kMaxLinks;
  std::string planted;
  const int start = folder.front() == '/' ? open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                          : open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  Descriptor reached(Descend(start, folder, &links_left, &planted));
  if (reached.get() >= 0 && to_sync) {
    reached.Reset(openat(reached.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (reached.get() >= 0) return reached.Release();
  *why = planted.empty() ? SystemErrorText(errno)
                         : "o caminho passa por " + planted +
                               ", um link simbólico de outro usuário, e reg não o segue";
  return -1;
}


// fsync() of the folder, tried again when a signal cut it short.
int SyncFolder(int folder) {
  int result;
  do {
    result = fsync(folder);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

std::optional<Failure> WriteNew(int folder, const std::string &path, const std::string &bytes,
                                const struct stat *old, std::string *unconfirmed) {
  std::string temporary;
  Descriptor file(CreateUnique(folder, &temporary));
  if (file.get() < 0) return WriteFailure(path, SystemErrorText(errno));
  bool written = WriteAll(file.get(), bytes) && fsync(file.get()) == 0;
  int error = errno;
  // rename() puts the new file at the name: whatever is there now, even a
  // link swapped in since the check, is replaced, never followed.
  if (written && renameat(folder, temporary.c_str(), folder, NameOf(path).c_str()) == 0) {
    // Only the whole file, in place, is given the old one's mode and owner:
    // before that it is root's alone, and no one else may rename or change it.
    const bool taken_over = TakeOver(file.get(), old);
    const int taking_error = errno;
    const int sync_error = SyncFolder(folder);
    file.Close();
    if (!taken_over) return WriteFailure(path, SystemErrorText(taking_error));
    if (sync_error != 0) *unconfirmed = SystemErrorText(sync_error);
    return std::nullopt;
  }
  if (written) error = errno;
  file.Close();
  unlinkat(folder, temporary.c_str(), 0);
  return WriteFailure(path, SystemErrorText(error));
}

}  // namespace

Parsed<std::string> ReadRegularFile(const std::string &path, size_t max_bytes) {
  std::string why;
  Descriptor folder(OpenFolder(path, false, &why));
  if (folder.get() < 0) return ReadFailure(path, why);
  if (NameOf(path).empty()) return ReadFailure(path, WhatItIs(S_IFDIR));
  // Looked at before it is opened for reading: opening a device or a pipe
  // may itself do something, which a refused name must never do.
  Descriptor seen(openat(folder.get(), NameOf(path).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (seen.get() < 0 || fstat(seen.get(), &info) != 0) {
    return ReadFailure(path, SystemErrorText(errno));
  }
  if (!S_ISREG(info.st_mode)) return ReadFailure(path, WhatItIs(info.st_mode));
  const std::string too_big = "tem mais de " + std::to_string(max_bytes >> 20) +
                              " MB, mais do que um arquivo .reg pode ter aqui";
  if (static_cast<unsigned long long>(info.st_size) > max_bytes) return ReadFailure(path, too_big);
  // The very file looked at, opened again for reading.
  const std::string same = "/proc/self/fd/" + std::to_string(seen.get());
  Descriptor file(open(same.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return ReadFailure(path, SystemErrorText(errno));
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
  std::string why;
  Descriptor folder(OpenFolder(path, false, &why));
  if (folder.get() < 0) return WriteFailure(path, why);
  struct stat info;
  return StatTarget(folder.get(), path, &info);
}

std::optional<Failure> SaveFile(const std::string &path, const std::string &bytes,
                                std::string *unconfirmed) {
  std::string why;
  Descriptor folder(OpenFolder(path, true, &why));
  if (folder.get() < 0) return WriteFailure(path, why);
  struct stat old;
  const Parsed<bool> exists = StatTarget(folder.get(), path, &old);
  if (!exists) return Failure{exists.why()};
  return WriteNew(folder.get(), path, bytes, *exists ? &old : nullptr, unconfirmed);
}

}  // namespace reg_tool
