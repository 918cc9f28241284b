#include "files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "messages.h"
#include "safe_path.h"
#include "text.h"

namespace reg_tool {
namespace {

using safe_path::Fd;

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

// Why the walk to a file's folder stopped, for the user.
std::string WhyNotReached(const safe_path::PathProblem &problem) {
  switch (problem.stop) {
    case safe_path::Stop::kLinkOfAnotherUser:
      return "o caminho passa por " + NameOf(problem.path) +
             ", um link simbólico de outro usuário, e reg não o segue";
    case safe_path::Stop::kLinkInSharedFolder:
      return "o caminho passa por " + NameOf(problem.path) +
             ", um link simbólico numa pasta que outros usuários podem alterar, e reg não o "
             "segue, seja de quem for";
    case safe_path::Stop::kTooManyLinks:
      return SystemErrorText(ELOOP);
    case safe_path::Stop::kNotAFolder:
      return SystemErrorText(ENOTDIR);
    case safe_path::Stop::kSymbolicLink:
    case safe_path::Stop::kOtherOwner:
    case safe_path::Stop::kWritableByOthers:
    case safe_path::Stop::kSystemError:
      break;
  }
  return SystemErrorText(problem.error);
}

// The folder `path` lies in, reached without following a link another user
// could have planted; readable when it must be synced, else O_PATH.
// Nothing open and *why when not.
Fd OpenFolder(const std::string &path, bool to_sync, std::string *why) {
  safe_path::Walked walked;
  const std::optional<safe_path::PathProblem> problem =
      safe_path::WalkFolders(FolderOf(path), safe_path::FolderRule::kAnyFolder, &walked);
  if (problem) {
    *why = WhyNotReached(*problem);
    return Fd();
  }
  if (!walked.missing.empty()) {
    *why = SystemErrorText(ENOENT);
    return Fd();
  }
  Fd folder = to_sync ? safe_path::Readable(walked.folder) : std::move(walked.folder);
  if (!folder.is_open()) *why = SystemErrorText(errno);
  return folder;
}

std::optional<Failure> WriteNew(int folder, const std::string &path, const std::string &bytes,
                                const struct stat *old, std::string *unconfirmed) {
  std::string temporary;
  Fd file(CreateUnique(folder, &temporary));
  if (!file.is_open()) return WriteFailure(path, SystemErrorText(errno));
  bool written =
      safe_path::WriteAt(file.get(), bytes.data(), bytes.size(), 0) && fsync(file.get()) == 0;
  int error = errno;
  // rename() puts the new file at the name: whatever is there now, even a
  // link swapped in since the check, is replaced, never followed.
  if (written && renameat(folder, temporary.c_str(), folder, NameOf(path).c_str()) == 0) {
    // Only the whole file, in place, is given the old one's mode and owner:
    // before that it is root's alone, and no one else may rename or change it.
    const bool taken_over = TakeOver(file.get(), old);
    const int taking_error = errno;
    const int sync_error = safe_path::SyncFolder(folder);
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

// The very file looked at (O_PATH), opened again for reading through /proc,
// without waiting: another user's write lease on a file of theirs would
// otherwise hold reg for the lease-break time.
Parsed<Fd> Reopened(const Fd &seen) {
  const std::string same = "/proc/self/fd/" + std::to_string(seen.get());
  Fd file(open(same.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.is_open()) return Parsed<Fd>(std::move(file));
  if (errno == EWOULDBLOCK) {
    return Failure{"outro processo mantém uma reserva de escrita (lease) sobre o arquivo, e reg "
                   "não espera que ele a solte; tente de novo quando ele o liberar"};
  }
  // The file is held open here: what is missing is /proc itself.
  if (errno == ENOENT) {
    return Failure{"/proc não está montado, e reg precisa dele para abrir o arquivo que "
                   "examinou sem segui-lo; monte-o (mount -t proc proc /proc)"};
  }
  return Failure{SystemErrorText(errno)};
}

}  // namespace

Parsed<std::string> ReadRegularFile(const std::string &path, size_t max_bytes) {
  std::string why;
  const Fd folder = OpenFolder(path, false, &why);
  if (!folder.is_open()) return ReadFailure(path, why);
  if (NameOf(path).empty()) return ReadFailure(path, WhatItIs(S_IFDIR));
  // Looked at before it is opened for reading: opening a device or a pipe
  // may itself do something, which a refused name must never do.
  const Fd seen(openat(folder.get(), NameOf(path).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  if (!seen.is_open() || fstat(seen.get(), &info) != 0) {
    return ReadFailure(path, SystemErrorText(errno));
  }
  if (!S_ISREG(info.st_mode)) return ReadFailure(path, WhatItIs(info.st_mode));
  const std::string too_big = "tem mais de " + std::to_string(max_bytes >> 20) +
                              " MB, mais do que um arquivo .reg pode ter aqui";
  if (static_cast<unsigned long long>(info.st_size) > max_bytes) return ReadFailure(path, too_big);
  const Parsed<Fd> file = Reopened(seen);
  if (!file) return ReadFailure(path, file.why());
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = safe_path::ReadAt(file->get(), buffer, sizeof buffer,
                                        static_cast<off_t>(bytes.size()));
    if (n < 0) return ReadFailure(path, SystemErrorText(errno));
    if (n == 0) return bytes;
    // A file that grows while it is read is held to the same bound.
    if (bytes.size() + static_cast<size_t>(n) > max_bytes) return ReadFailure(path, too_big);
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

Parsed<bool> ExportTargetExists(const std::string &path) {
  std::string why;
  const Fd folder = OpenFolder(path, false, &why);
  if (!folder.is_open()) return WriteFailure(path, why);
  struct stat info;
  return StatTarget(folder.get(), path, &info);
}

std::optional<Failure> SaveFile(const std::string &path, const std::string &bytes,
                                std::string *unconfirmed) {
  std::string why;
  const Fd folder = OpenFolder(path, true, &why);
  if (!folder.is_open()) return WriteFailure(path, why);
  struct stat old;
  const Parsed<bool> exists = StatTarget(folder.get(), path, &old);
  if (!exists) return Failure{exists.why()};
  return WriteNew(folder.get(), path, bytes, *exists ? &old : nullptr, unconfirmed);
}

}  // namespace reg_tool
