/* Preloaded into a program under test: before the program's third look at
   the store's name (the first call on a key it opened: opening the store and
   opening the key were the first two), another version takes that name (the
   same bytes, a new file), so that the program opens the store again; just
   after it checked the version it opened, yet another version takes the name
   and the one it opened is cut to 0 bytes, as a writer cuts the version
   before the one it replaced. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kStore[] = "HKEY_LOCAL_MACHINE.sqlite3";
static char store_path[4096];
static int looks;
static int armed;
static int to_cut = -1;
static int fstats_of_cut;

static int IsStore(const char *path) {
  const char *name = strrchr(path, '/');
  return strcmp(name != NULL ? name + 1 : path, kStore) == 0;
}

/* A new file of the same bytes under the store's name. */
static void ReplaceStore(const char *path) {
  char copy_path[sizeof store_path + sizeof ".preloaded"];
  char bytes[65536];
  snprintf(copy_path, sizeof copy_path, "%s.preloaded", path);
  const int store = open(path, O_RDONLY | O_CLOEXEC);
  const int copy = open(copy_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ssize_t got;
  for (off_t at = 0; store >= 0 && copy >= 0 && (got = pread(store, bytes, sizeof bytes, at)) > 0;
       at += got) {
    if (pwrite(copy, bytes, (size_t)got, at) != got) break;
  }
  if (copy >= 0) fchmod(copy, 0644);
  if (store >= 0) close(store);
  if (copy >= 0) close(copy);
  rename(copy_path, path);
}

int lstat(const char *path, struct stat *info) {
  static int (*real)(const char *, struct stat *);
  if (real == 0) real = (int (*)(const char *, struct stat *))dlsym(RTLD_NEXT, "lstat");
  if (IsStore(path) && ++looks == 3) {
    snprintf(store_path, sizeof store_path, "%s", path);
    ReplaceStore(store_path);
    armed = 1;
  }
  return real(path, info);
}

int openat(int folder, const char *name, int flags, ...) {
  static int (*real)(int, const char *, int, ...);
  if (real == 0) real = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  const int fd = real(folder, name, flags, mode);
  if (fd >= 0 && armed && IsStore(name) && (flags & O_ACCMODE) == O_RDONLY) {
    armed = 0;
    to_cut = fd;
  }
  return fd;
}

/* The first fstat is the program's check of the file it opened; the version
   is cut before the next. */
int fstat(int fd, struct stat *info) {
  static int (*real)(int, struct stat *);
  if (real == 0) real = (int (*)(int, struct stat *))dlsym(RTLD_NEXT, "fstat");
  if (fd == to_cut && ++fstats_of_cut == 2) {
    ReplaceStore(store_path);
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int writable = open(path, O_WRONLY | O_CLOEXEC);
    if (writable >= 0) {
      ftruncate(writable, 0);
      close(writable);
    }
    to_cut = -1;
  }
  return real(fd, info);
}
