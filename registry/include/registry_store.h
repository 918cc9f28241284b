// Where the registry stand-in keeps HKEY_LOCAL_MACHINE, and why it could not
// use it (not on Windows).
#ifndef REGISTRY_REGISTRY_STORE_H
#define REGISTRY_REGISTRY_STORE_H

#include <optional>
#include <string>

#include "registry.h"

namespace winreg {

// The file that holds HKEY_LOCAL_MACHINE: in WINREG_DIR, or the machine-wide default.
std::string StoreFilePath();

enum class StoreProblemReason {
  kSymbolicLink,        // the folder or the file is a symbolic link
  kOtherOwner,          // it belongs to neither root nor this process's user
  kWritableByOthers,    // its group or other users may write it
  kWrongKind,           // not a folder, or not a plain file, where one belongs
  kNoAccess,            // the system denies this user access to it
  kDamaged,             // not the stand-in's database, or SQLite finds it damaged
  kReadOnlyFileSystem,  // it lies on a file system mounted read-only
  kDiskFull,            // no free space or no free inode left for a new copy
  kBusy,                // another writer kept it longer than the wait
  kInputOutput,         // the system reported a read or write failure
  kNotDurable,          // changed and seen by every reader, but the folder could not be
                        // synced: the change may not survive a power cut
};

struct StoreProblem {
  LONG code;         // what the call answered
  std::string path;  // the folder or file at fault
  StoreProblemReason reason;
};

// What kept this thread's latest registry call from using the store, when
// the store was the cause, with the code the call answered; nothing when it
// was not. After a call that succeeded, kNotDurable when its change may not
// survive a power cut. Closing a key leaves it as the call before left it.
std::optional<StoreProblem> LastStoreProblem();

}  // namespace winreg

#endif
