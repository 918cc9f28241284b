#include "fd_vfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "safe_path.h"

namespace winreg {
namespace {

constexpr char kVfsName[] = "winreg-fd";
constexpr int kSectorSize = 4096;

thread_local int last_errno = 0;

struct FdFile {
  sqlite3_file base;
  int fd;
  bool immutable;
  sqlite3_int64 size_taken;  // the file's size when the connection took it
};

FdFile *AsFdFile(sqlite3_file *file) { return reinterpret_cast<FdFile *>(file); }

int Failed(int rc) {
  last_errno = errno;
  return rc;
}

sqlite3_int64 SizeOf(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? info.st_size : 0;
}

// A version of the store shorter than when the connection took it was cut
// short by the writer that replaced it (store_writer.h): its bytes are gone,
// not zeros, and the read is a failure rather than a short read.
int ShortRead(const FdFile &file) {
  if (SizeOf(file.fd) >= file.size_taken) return SQLITE_IOERR_SHORT_READ;
  errno = ESTALE;
  return Failed(SQLITE_IOERR_READ);
}

int Close(sqlite3_file *file) {
  close(AsFdFile(file)->fd);
  return SQLITE_OK;
}

int Read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
  auto *bytes = static_cast<char *>(buffer);
  const ssize_t done = safe_path::ReadAt(AsFdFile(file)->fd, bytes, static_cast<size_t>(amount),
                                         static_cast<off_t>(offset));
  if (done < 0) return Failed(SQLITE_IOERR_READ);
  if (done == amount) return SQLITE_OK;
  std::memset(bytes + done, 0, static_cast<size_t>(amount - done));  // as SQLite requires
  return ShortRead(*AsFdFile(file));
}

int Write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) {
  if (safe_path::WriteAt(AsFdFile(file)->fd, static_cast<const char *>(buffer),
                         static_cast<size_t>(amount), static_cast<off_t>(offset))) {
    return SQLITE_OK;
  }
  return Failed(errno == ENOSPC || errno == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_WRITE);
}

int Truncate(sqlite3_file *file, sqlite3_int64 size) {
  if (ftruncate(AsFdFile(file)->fd, static_cast<off_t>(size)) != 0) {
    return Failed(SQLITE_IOERR_TRUNCATE);
  }
  AsFdFile(file)->size_taken = std::min(AsFdFile(file)->size_taken, size);
  return SQLITE_OK;
}

// The writer syncs the whole file itself, once, before it becomes the store.
int Sync(sqlite3_file *, int) { return SQLITE_OK; }

// Cut shorter than when the connection took it: as for a read (ShortRead).
int FileSize(sqlite3_file *file, sqlite3_int64 *size) {
  struct stat info;
  if (fstat(AsFdFile(file)->fd, &info) != 0) return Failed(SQLITE_IOERR_FSTAT);
  if (info.st_size < AsFdFile(file)->size_taken) {
    errno = ESTALE;
    return Failed(SQLITE_IOERR_FSTAT);
  }
  *size = info.st_size;
  return SQLITE_OK;
}

int Lock(sqlite3_file *, int) { return SQLITE_OK; }
int Unlock(sqlite3_file *, int) { return SQLITE_OK; }

int CheckReservedLock(sqlite3_file *, int *reserved) {
  *reserved = 0;
  return SQLITE_OK;
}

int FileControl(sqlite3_file *, int, void *) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file *) { return kSectorSize; }

int DeviceCharacteristics(sqlite3_file *file) {
  return AsFdFile(file)->immutable ? SQLITE_IOCAP_IMMUTABLE : 0;
}

sqlite3_io_methods MakeFileMethods() {
  sqlite3_io_methods methods{};
  methods.iVersion = 1;  // no shared memory, no memory mapping
  methods.xClose = Close;
  methods.xRead = Read;
  methods.xWrite = Write;
  methods.xTruncate = Truncate;
  methods.xSync = Sync;
  methods.xFileSize = FileSize;
  methods.xLock = Lock;
  methods.xUnlock = Unlock;
  methods.xCheckReservedLock = CheckReservedLock;
  methods.xFileControl = FileControl;
  methods.xSectorSize = SectorSize;
  methods.xDeviceCharacteristics = DeviceCharacteristics;
  return methods;
}

const sqlite3_io_methods kFileMethods = MakeFileMethods();

sqlite3_vfs *Default() { return sqlite3_vfs_find(nullptr); }

// Names are "fd:N" or "fd:N:immutable"; anything else (a journal, a
// temporary file) is refused: they all stay in memory.
int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out_flags) {
  file->pMethods = nullptr;
  int fd = -1;
  char kind[16] = "";
  if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || name == nullptr ||
      std::sscanf(name, "fd:%d:%15s", &fd, kind) < 1 || fd < 0) {
    return SQLITE_CANTOPEN;
  }
  auto *fd_file = AsFdFile(file);
  fd_file->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_file->fd < 0) return Failed(SQLITE_CANTOPEN);
  fd_file->immutable = std::strcmp(kind, "immutable") == 0;
  fd_file->size_taken = SizeOf(fd_file->fd);
  file->pMethods = &kFileMethods;
  if (out_flags != nullptr) *out_flags = flags;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs *, const char *, int) { return SQLITE_OK; }

// No journal and no WAL file exists beside any of these databases.
int Access(sqlite3_vfs *, const char *, int, int *result) {
  *result = 0;
  return SQLITE_OK;
}

int FullPathname(sqlite3_vfs *, const char *name, int size, char *out) {
  if (static_cast<int>(std::strlen(name)) >= size) return SQLITE_CANTOPEN;
  std::strcpy(out, name);
  return SQLITE_OK;
}

int Randomness(sqlite3_vfs *, int size, char *out) {
  return Default()->xRandomness(Default(), size, out);
}
int Sleep(sqlite3_vfs *, int microseconds) { return Default()->xSleep(Default(), microseconds); }
int CurrentTime(sqlite3_vfs *, double *now) { return Default()->xCurrentTime(Default(), now); }
int GetLastError(sqlite3_vfs *, int, char *) { return last_errno; }

sqlite3_vfs MakeVfs() {
  sqlite3_vfs vfs{};
  vfs.iVersion = 1;
  vfs.szOsFile = sizeof(FdFile);
  vfs.mxPathname = 64;
  vfs.zName = kVfsName;
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  vfs.xAccess = Access;
  vfs.xFullPathname = FullPathname;
  vfs.xRandomness = Randomness;
  vfs.xSleep = Sleep;
  vfs.xCurrentTime = CurrentTime;
  vfs.xGetLastError = GetLastError;
  return vfs;
}

}  // namespace

const char *FdVfs() {
  static sqlite3_vfs vfs = MakeVfs();
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  return registered ? kVfsName : nullptr;
}

std::string FdDatabaseName(int fd, bool immutable) {
  return "fd:" + std::to_string(fd) + (immutable ? ":immutable" : "");
}

bool SwapDatabaseFd(sqlite3 *db, int fd) {
  sqlite3_file *file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods != &kFileMethods) {
    return false;
  }
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  close(AsFdFile(file)->fd);
  AsFdFile(file)->fd = copy;
  AsFdFile(file)->size_taken = SizeOf(copy);
  return true;
}

}  // namespace winreg
