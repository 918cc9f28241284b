#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "safe_path.h"

namespace safe_path {
namespace {

// An interrupted sync is tried again this often: a change the sync is for
// may be visible already, and a caller must not wait on it for ever.
constexpr int kSyncAttempts = 3;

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

bool Fd::Close() {
  const int fd = Release();
  return fd < 0 || close(fd) == 0;
}

ssize_t ReadAt(int fd, char *buffer, size_t size, off_t offset) {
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

bool WriteAt(int fd, const char *buffer, size_t size, off_t offset) {
  for (size_t done = 0; done < size;) {
    const ssize_t put = pwrite(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    // No progress on a regular file is a fault of the device.
    if (put == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

int SyncFolder(int folder) {
  for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
    if (fsync(folder) == 0) return 0;
    if (errno != EINTR) break;
  }
  return errno;
}

Fd Readable(const Fd &folder) {
  return Fd(openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace safe_path
