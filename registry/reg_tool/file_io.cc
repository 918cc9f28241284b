#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace reg_tool {
namespace {

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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

// Gives the new file what the one it replaces had.
bool TakeOver(int fd, const std::string &path) {
  struct stat old;
  if (lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
    return fchmod(fd, NewFileMode()) == 0;
  if (fchmod(fd, old.st_mode & 07777) != 0) return false;
  return geteuid() != 0 || fchown(fd, old.st_uid, old.st_gid) == 0;
}

bool SyncFolder(const std::string &folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

Failure WriteFailure(const std::string &path, int error) {
  return Failure{"não foi possível gravar o arquivo " + path + ": " + SystemErrorText(error)};
}

std::optional<Failure> ReplaceFile(const std::string &path, const std::string &bytes) {
  const std::string folder = FolderOf(path);
  std::string temporary = folder + "/.reg-export-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return WriteFailure(path, errno);
  bool written = TakeOver(fd, path) && WriteAll(fd, bytes) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    return WriteFailure(path, error);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int rename_error = errno;
    unlink(temporary.c_str());
    return WriteFailure(path, rename_error);
  }
  if (!SyncFolder(folder)) return WriteFailure(path, errno);
  return std::nullopt;
}

std::optional<Failure> WriteInto(const std::string &path, const std::string &bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return WriteFailure(path, errno);
  bool written = WriteAll(fd, bytes);
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  return written ? std::nullopt : std::optional<Failure>(WriteFailure(path, error));
}

}  // namespace

Parsed<std::string> ReadWholeFile(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Failure{"não foi possível ler o arquivo " + path + ": " + SystemErrorText(errno)};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return Failure{"não foi possível ler o arquivo " + path + ": " + SystemErrorText(error)};
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

PathKind KindOf(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return lstat(path.c_str(), &info) == 0 ? PathKind::kFile : PathKind::kMissing;
  if (S_ISDIR(info.st_mode)) return PathKind::kFolder;
  return S_ISREG(info.st_mode) ? PathKind::kFile : PathKind::kStream;
}

std::optional<Failure> SaveFile(const std::string &path, const std::string &bytes) {
  return KindOf(path) == PathKind::kStream ? WriteInto(path, bytes) : ReplaceFile(path, bytes);
}

std::string SystemErrorText(int error) {
  switch (error) {
    case ENOENT:
      return "o arquivo ou a pasta não existe";
    case EACCES:
    case EPERM:
      return "permissão negada";
    case EISDIR:
      return "é uma pasta";
    case ENOTDIR:
      return "uma parte do caminho não é uma pasta";
    case ENOSPC:
    case EDQUOT:
      return "o disco está cheio";
    case EROFS:
      return "o sistema de arquivos é somente leitura";
    case ENAMETOOLONG:
      return "o nome é longo demais";
    case ELOOP:
      return "links simbólicos demais no caminho";
    case EIO:
      return "erro de entrada e saída";
    case EPIPE:
      return "a saída foi fechada";
    case EBADF:
      return "a saída não está aberta";
    default:
      return std::string("erro do sistema ") + std::to_string(error) + " (" + std::strerror(error) +
             ")";
  }
}

}  // namespace reg_tool
