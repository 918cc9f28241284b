#include "durable_write.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

enum { kValueSize = 64 };

static int SyncAndClose(int fd) {
  const int synced = fsync(fd);
  return close(fd) == 0 && synced == 0 ? 0 : -1;
}

int DurableWrite(const char *folder) {
  char file[PATH_MAX];
  char next[PATH_MAX];
  if (snprintf(file, sizeof file, "%s/floor", folder) >= (int)sizeof file ||
      snprintf(next, sizeof next, "%s/floor.new", folder) >= (int)sizeof next) {
    return -1;
  }
  const int fd = open(next, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const char bytes[kValueSize] = "server=host";
  if (write(fd, bytes, kValueSize) != kValueSize) {
    close(fd);
    return -1;
  }
  if (SyncAndClose(fd) != 0 || rename(next, file) != 0) return -1;
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return dir >= 0 ? SyncAndClose(dir) : -1;
}
