// The next version of the store file: made by one writer at a time as a
// private copy beside the store, then put in its place whole and durably.
#ifndef REGISTRY_NEXT_VERSION_H
#define REGISTRY_NEXT_VERSION_H

#include <sys/stat.h>

#include <string>

#include "registry.h"
#include "store_files.h"

namespace winreg {

class NextVersion {
 public:
  NextVersion() = default;
  ~NextVersion();  // discarded unless it was made current
  NextVersion(const NextVersion &) = delete;
  NextVersion &operator=(const NextVersion &) = delete;

  // Takes the writers' lock, waiting a bounded time, and copies the store
  // (nothing when there is none yet) into the file path() names, which only
  // this process may open.
  LONG Start(const std::string &folder);
  const std::string &path() const { return next_path_; }
  // The file path() names is still the one Start made.
  bool StillOurs() const;
  // There was no store: the copy is empty.
  bool fresh() const { return fresh_; }
  // The store is the very file a writer of this design made and checked
  // last: SQLite found it sound then, and nothing has written it since.
  bool known_sound() const { return known_sound_; }

  // Syncs it, renames it over the store and syncs the folder: the store
  // then is this version, on disk when this returns.
  LONG MakeCurrent();
  // After fork(): lets go of the lock and files without touching them.
  void Abandon();

 private:
  LONG TakeLock();
  LONG OpenCurrent();
  LONG RecoverLegacyJournal();
  LONG CreateNext();
  LONG Replace();
  std::string PathOf(const char *name) const { return folder_path_ + "/" + name; }

  std::string folder_path_;
  std::string next_path_;
  Fd folder_;
  Fd lock_;
  Fd current_;
  Fd next_;
  struct stat current_info_ = {};
  struct stat next_info_ = {};
  bool fresh_ = false;
  bool known_sound_ = false;
  bool current_made_ = false;
};

}  // namespace winreg

#endif
