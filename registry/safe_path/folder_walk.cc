#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "safe_path.h"

namespace safe_path {
namespace {

constexpr int kMostLinksFollowed = 40;  // the kernel's own bound

bool OwnedByUs(const struct stat &info) { return info.st_uid == 0 || info.st_uid == geteuid(); }

bool WritableByOthers(const struct stat &info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

PathProblem SystemError(const std::string &path, int error) {
  return PathProblem{Stop::kSystemError, path, error};
}

std::string Child(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The names of `path`'s folders, made absolute from the working folder;
// false with errno when that cannot be found.
bool Components(const std::string &path, std::vector<std::string> *names) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    absolute = std::string(cwd) + "/" + path;
  }
  names->clear();
  for (size_t start = 0; start < absolute.size();) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    std::string name = absolute.substr(start, end - start);
    if (!name.empty() && name != ".") names->push_back(std::move(name));
    start = end + 1;
  }
  return true;
}

// kStrictModes on one folder: a folder others may write is passed only when
// it is sticky and not the last, for then no one else can move the folder
// below it away, which must belong to root or this user in turn.
std::optional<PathProblem> Judge(const struct stat &info, const std::string &path, FolderRule rule,
                                 bool last) {
  if (rule == FolderRule::kAnyFolder) return std::nullopt;
  if (!OwnedByUs(info)) return PathProblem{Stop::kOtherOwner, path};
  const bool sticky = (info.st_mode & S_ISVTX) != 0;
  if (WritableByOthers(info) && (last || !sticky))
    return PathProblem{Stop::kWritableByOthers, path};
  return std::nullopt;
}

// Why the link `link` in the folder `folder` may have been put there by
// another user; nothing when no one but root or this user can have. A link's
// owner alone says nothing in a folder others may write: where hard links
// are not protected, any user links anyone's link into it.
std::optional<Stop> Planted(const struct stat &link, const struct stat &folder) {
  if (!OwnedByUs(link)) return Stop::kLinkOfAnotherUser;
  if (!OwnedByUs(folder) || WritableByOthers(folder)) return Stop::kLinkInSharedFolder;
  return std::nullopt;
}

// What one name on the way turned out to be.
struct Entry {
  Fd folder;
  struct stat info = {};
  bool missing = false;
  std::optional<std::string> link_target;
};

std::optional<PathProblem> LinkAt(const Fd &above, const struct stat &above_info,
                                  const std::string &name, const std::string &here,
                                  const struct stat &link, FolderRule rule, bool last,
                                  Entry *entry) {
  if (rule == FolderRule::kStrictModes && last) return PathProblem{Stop::kSymbolicLink, here};
  if (const std::optional<Stop> planted = Planted(link, above_info)) {
    return PathProblem{*planted, here};
  }
  char text[PATH_MAX];
  const ssize_t length = readlinkat(above.get(), name.c_str(), text, sizeof text - 1);
  if (length < 0) return SystemError(here, errno);
  if (length == 0) return SystemError(here, ENOENT);  // as the kernel reads an empty link
  entry->link_target = std::string(text, static_cast<size_t>(length));
  return std::nullopt;
}

// Opens the folder `name` in `above` without following a link and judges it
// on its descriptor; a link there is judged in its stead.
std::optional<PathProblem> Open(const Fd &above, const struct stat &above_info,
                                const std::string &name, const std::string &here, FolderRule rule,
                                bool last, Entry *entry) {
  entry->folder =
      Fd(openat(above.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (entry->folder.is_open()) {
    if (fstat(entry->folder.get(), &entry->info) != 0) return SystemError(here, errno);
    return Judge(entry->info, here, rule, last);
  }
  const int error = errno;
  if (error == ENOENT) {
    entry->missing = true;
    return std::nullopt;
  }
  struct stat link;
  if ((error == ENOTDIR || error == ELOOP) &&
      fstatat(above.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(link.st_mode)) {
    return LinkAt(above, above_info, name, here, link, rule, last, entry);
  }
  if (error == ENOTDIR) return PathProblem{Stop::kNotAFolder, here};
  // O_PATH asks no right of the folder opened: a denial is the folder above,
  // which lets this user through to nothing below it.
  if (error == EACCES) return SystemError(Parent(here), error);
  return SystemError(here, error);
}

}  // namespace

std::optional<PathProblem> WalkFolders(const std::string &path, FolderRule rule, Walked *walked) {
  std::vector<std::string> names;
  if (!Components(path, &names)) return SystemError(path, errno);
  for (int links = 0; links <= kMostLinksFollowed; ++links) {
    walked->folder = Fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    walked->path = "/";
    walked->missing.clear();
    if (!walked->folder.is_open() || fstat(walked->folder.get(), &walked->info) != 0) {
      return SystemError("/", errno);
    }
    if (std::optional<PathProblem> problem = Judge(walked->info, "/", rule, /*last=*/true)) {
      return problem;
    }
    size_t i = 0;
    std::optional<std::string> target;
    for (; i < names.size() && !target; ++i) {
      const bool last = i + 1 == names.size();
      const std::string here = Child(walked->path, names[i]);
      Entry entry;
      std::optional<PathProblem> problem =
          Open(walked->folder, walked->info, names[i], here, rule, last, &entry);
      // A file on the way: the folder asked for is what cannot be one.
      if (problem && problem->stop == Stop::kNotAFolder && !last) problem->path = path;
      if (problem) return problem;
      if (entry.missing) {
        walked->missing.assign(names.begin() + static_cast<long>(i), names.end());
        return std::nullopt;
      }
      if (entry.link_target) {
        target = std::move(entry.link_target);
        continue;
      }
      walked->folder = std::move(entry.folder);
      walked->info = entry.info;
      walked->path = here;
    }
    if (!target) return std::nullopt;
    std::vector<std::string> resolved;
    Components((*target)[0] == '/' ? *target : walked->path + "/" + *target, &resolved);
    resolved.insert(resolved.end(), names.begin() + static_cast<long>(i), names.end());
    names = std::move(resolved);
  }
  return PathProblem{Stop::kTooManyLinks, path};
}

std::optional<PathProblem> OpenLastFolder(const Fd &above, const std::string &name,
                                          const std::string &path, FolderRule rule, Fd *folder,
                                          struct stat *info) {
  struct stat above_info;
  if (fstat(above.get(), &above_info) != 0) return SystemError(path, errno);
  Entry entry;
  std::optional<PathProblem> problem =
      Open(above, above_info, name, path, rule, /*last=*/true, &entry);
  if (problem) return problem;
  if (entry.missing) return SystemError(path, ENOENT);
  if (entry.link_target) return PathProblem{Stop::kSymbolicLink, path};
  *folder = std::move(entry.folder);
  *info = entry.info;
  return std::nullopt;
}

}  // namespace safe_path
