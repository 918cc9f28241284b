/* Preloaded into a program under test: every fsync() of a folder fails with
   EIO, as on a disk that cannot confirm what was written to it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>

int fsync(int fd) {
  static int (*real)(int);
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EIO;
    return -1;
  }
  if (real == 0) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}
