// Files and folders that root may use in places other users can reach: one
// owner of a descriptor, one walk down a path's folders that never follows a
// link another user could have put there, and the retries every read, write
// and folder sync needs. The registry's store and reg's .reg files both go
// through it; each says by its rule how strict the walk is.
#ifndef SAFE_PATH_SAFE_PATH_H
#define SAFE_PATH_SAFE_PATH_H

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace safe_path {

// A file descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd &&other) noexcept : fd_(other.Release()) {}
  Fd &operator=(Fd &&other) noexcept;
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int Release();
  // close(2) now, which may report a write that failed; false then, errno set.
  bool Close();

 private:
  int fd_ = -1;
};

// pread(2) until `size` bytes or the end of the file: how many it read, or
// -1 with errno set.
ssize_t ReadAt(int fd, char *buffer, size_t size, off_t offset);
// pwrite(2) of all `size` bytes; false with errno set.
bool WriteAt(int fd, const char *buffer, size_t size, off_t offset);
// fsync(2) of a folder, again (a few times) when a signal cut it short; 0 or
// the errno.
int SyncFolder(int folder);

// How strict a walk is with the folders on the way, beyond the link rule.
enum class FolderRule {
  // sshd's StrictModes: every folder from / belongs to root or this user,
  // and no one else may write it unless it is sticky (as /tmp) and not the
  // last; the last folder is no link either.
  kStrictModes,
  // Only links are judged: any folder may be passed through.
  kAnyFolder,
};

// Why a walk stopped.
enum class Stop {
  kSystemError,         // `error` says which
  kSymbolicLink,        // the last folder is a link, which kStrictModes refuses
  kLinkOfAnotherUser,   // a link on the way belongs to another user
  kLinkInSharedFolder,  // a link on the way lies in a folder another user may write
  kTooManyLinks,        // more than the kernel's 40 on one path
  kOtherOwner,          // kStrictModes: a folder of another user
  kWritableByOthers,    // kStrictModes: a folder others may write
  kNotAFolder,          // something else where a folder must be
};

struct PathProblem {
  Stop stop;
  std::string path;  // the folder or link concerned; the whole path for kNotAFolder on the way
  int error = 0;     // for kSystemError
};

// How far a path's folders exist.
struct Walked {
  Fd folder;                         // the deepest folder reached, O_PATH
  struct stat info = {};             // its fstat(2)
  std::string path;                  // its path from /, links resolved
  std::vector<std::string> missing;  // the names below it that do not exist
};

// Goes down to the folder `path` (relative to the working folder unless it
// starts with /), each folder opened from the one above without following a
// link and judged by `rule` on its descriptor. A link on the way is followed
// only when no other user can have put it there: the link and the folder it
// lies in belong to root or this user, and no one else may write that folder.
// A link in a sticky folder such as /tmp is refused whoever owns it, since
// with fs.protected_hardlinks=0 any user may hard-link root's own links
// there. The link's target is walked from / again. A folder that does not
// exist ends the walk without a problem: `missing` names the rest.
std::optional<PathProblem> WalkFolders(const std::string &path, FolderRule rule, Walked *walked);

// Opens the folder `name` in the walked folder `above` as the walk does,
// as the last folder of `rule` (for a folder just made); `path` is its path.
std::optional<PathProblem> OpenLastFolder(const Fd &above, const std::string &name,
                                          const std::string &path, FolderRule rule, Fd *folder,
                                          struct stat *info);

// The O_PATH folder opened again for reading, so that it can be synced or
// its mode changed; not open, with errno set, when it cannot be.
Fd Readable(const Fd &folder);

}  // namespace safe_path

#endif
