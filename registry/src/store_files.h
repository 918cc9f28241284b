// The store's folder and files, opened only when this process may trust them,
// with every failure named by its Windows code and its cause.
#ifndef REGISTRY_STORE_FILES_H
#define REGISTRY_STORE_FILES_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "file_sum.h"
#include "safe_path.h"
#include "registry.h"
#include "registry_store.h"
#include "result.h"

namespace winreg {

// Names inside the store's folder.
constexpr char kStoreName[] = "HKEY_LOCAL_MACHINE.sqlite3";
// Only writers open it: 0600, so that no other user can take or hold it.
constexpr char kLockName[] = "HKEY_LOCAL_MACHINE.sqlite3.lock";
// The next version of the store while a writer makes it.
constexpr char kNextName[] = "HKEY_LOCAL_MACHINE.sqlite3.new";
// The version a writer replaces, kept linked until the change is durable.
constexpr char kReplacedName[] = "HKEY_LOCAL_MACHINE.sqlite3.old";

constexpr mode_t kFolderMode = 0755;  // every user reads machine-wide settings
constexpr mode_t kFileMode = 0644;

using safe_path::Fd;

// Which file a path named when it was looked at; a file replaced under the
// same name is another one.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity &other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};
FileIdentity IdentityOf(const struct stat &info);

// `code`, with the store as its cause: `path` and why.
Result Refuse(LONG code, const std::string &path, StoreProblemReason reason);
// The Windows code for a failed system call's errno, with its cause.
Result FailedOn(const std::string &path, int error);

// The rules the store's own folder meets, on its descriptor's fstat.
Result CheckFolder(const struct stat &info, const std::string &path);
// Whether this process's user owns the folder (or is root), and so may write
// a store it trusts.
bool MayWrite(const struct stat &folder);
// Whether this process may make the missing `folder` and the folders above it.
bool MayCreate(const std::string &folder);

// Opens `path` as the store's folder: no symbolic link, belonging to root or
// to this process's user, writable by no one else, and so every folder above
// it, from `/` (a sticky one may be writable by others). ERROR_FILE_NOT_FOUND
// when it does not exist.
Result OpenTrustedFolder(const std::string &path, Fd *folder, struct stat *info);
// Opens `name` in that folder under the same rules, read-only; a plain file
// only. ERROR_FILE_NOT_FOUND when it does not exist.
Result OpenTrustedFile(const Fd &folder, const std::string &folder_path, const char *name, Fd *file,
                     struct stat *info);

// mkdir -p with the mode readers need, each new folder checked as it is made
// and its name made durable; the store's folder then open in `*folder`.
Result MakeFolders(const std::string &folder, Fd *made_folder, struct stat *made_info);
Result SyncFolder(const Fd &folder, const std::string &path);

// Copies the whole of `from` into the empty `to`, adding its bytes to `sum`.
Result CopyContents(int from, int to, const std::string &to_path, FileSum *sum);
// The FileSum of the whole file.
Result SumContents(int fd, const std::string &path, uint64_t *sum);

}  // namespace winreg

#endif
