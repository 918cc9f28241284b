// The writing side of the store: one writer at a time makes the next version
// of the file and puts it in the store's place whole.
//
// Invariants:
// - A file that has the store's name is never written again: readers read
//   it without a lock, and a reader that holds it keeps reading the same
//   bytes for as long as it likes.
// - Only one writer at a time, under a lock file that only the store's owner
//   can open (0600): no other user can hold it, nor make a writer wait.
// - While it waits for that lock a writer holds no version of the store:
//   every waiting writer would otherwise keep a whole copy's blocks.
// - One replaced version is kept whole, under its own name, until the next
//   change: a reader then fails only when two changes are published during
//   its call. Every older one is cut to 0 bytes once the change after it is
//   durable: the space a writer needs (the store, the next version and the
//   one kept) does not grow with the versions other users hold open or
//   linked.
// - The next version is a new file, 0600 until complete, in the store's own
//   folder, opened only from the folder's checked descriptor.
// - Damage read from the medium is never carried into a new version: the
//   lock file records, for the version a writer made, its inode, size, times
//   and a sum of its bytes (not its device, which may change under the same
//   medium). A store that matches in size and times but not in its
//   bytes is refused; one that does not match at all (no writer of ours made
//   it) goes through integrity_check before it is changed.
//
// Steps, in this order:
//   Start:   check the folder (the one the reading connection checked when
//            the path still names it, else every folder from `/`, made when
//            missing), take the lock,
//            remove what a killed writer left, open the store, copy it to the
//            next version and check the copy's sum against the record;
//   (the caller's connection checks the copy whole when the record does not
//   know the store, then changes it)
//   Publish: sum the copy, sync it, rename it over the store, record it,
//            sync the folder; the replaced version is kept under its own
//            name, and the one kept there before is cut short.
//            The change is visible to every reader from the rename on; this
//            process reads it through the read-only descriptor opened with
//            the copy.
#ifndef REGISTRY_STORE_WRITER_H
#define REGISTRY_STORE_WRITER_H

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "registry.h"
#include "store_files.h"

namespace winreg {

class StoreWriter {
 public:
  StoreWriter() = default;
  ~StoreWriter();  // the next version is removed unless it became the store
  StoreWriter(const StoreWriter &) = delete;
  StoreWriter &operator=(const StoreWriter &) = delete;

  // Takes the writers' lock, waiting a bounded time, and copies the store
  // (nothing when there is none yet) into a new file. `checked` is the
  // folder as this process checked it last, when open. `before_waiting`
  // runs once when another writer holds the lock, before this one waits.
  Result Start(const std::string &folder, const Fd &checked,
               const std::function<void()> &before_waiting);
  const std::string &path() const { return next_path_; }
  const Fd &next() const { return next_; }
  FileIdentity identity() const { return IdentityOf(next_info_); }
  // The store the copy was made of; {} when there was none.
  const Fd &source() const { return current_; }
  FileIdentity source_identity() const { return fresh_ ? FileIdentity{} : IdentityOf(current_info_); }
  // There was no store: the copy is empty.
  bool fresh() const { return fresh_; }
  // The store is the very file a writer of this design made and checked
  // last (by its size and times, and its bytes by their sum, else Start
  // fails): integrity_check found it sound then.
  bool known_sound() const { return known_sound_; }

  // Makes the checked copy the store. ERROR_SUCCESS once readers see it,
  // also when the folder could not be synced (then the problem record says
  // that the change may not survive a power cut).
  Result Publish();
  // The copy, open for reading only: the store once published.
  const Fd &published() const { return next_for_reading_; }
  // After fork(): lets go of the lock and files without touching them.
  void Abandon();

 private:
  Result OpenFolder(const std::string &folder, const Fd &checked);
  Result TakeLock(const std::function<void()> &before_waiting);
  Result OpenCurrent();
  Result CreateNext();
  Result SyncFolderAfterRename();
  void CutShort(const Fd &kept_before);
  std::string PathOf(const char *name) const { return folder_path_ + "/" + name; }

  std::string folder_path_;
  std::string next_path_;
  Fd folder_;
  Fd lock_;
  Fd current_;
  Fd next_;
  Fd next_for_reading_;
  struct stat current_info_ = {};
  struct stat next_info_ = {};
  bool fresh_ = false;
  bool known_sound_ = false;
  uint64_t recorded_sum_ = 0;  // the sum the writer that made the store recorded
  bool published_ = false;
};

}  // namespace winreg

#endif
