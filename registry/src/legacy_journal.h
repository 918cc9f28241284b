// Stores written by the earlier design changed the file in place behind a
// rollback journal; a writer that died mid-change left the journal "hot".
#ifndef REGISTRY_LEGACY_JOURNAL_H
#define REGISTRY_LEGACY_JOURNAL_H

#include <string>

#include "registry.h"
#include "store_files.h"

namespace winreg {

// Whether `folder` holds a journal that may need rolling back; `*journal`
// is then open on it.
bool FindLegacyJournal(const Fd &folder, const std::string &folder_path, Fd *journal);

// Rolls back, in a new file `name` in `folder`, the change the journal
// records: the store and the journal themselves are only read. ERROR_BADDB
// when the copy is not sound afterwards; `*copy` is open on it otherwise.
LONG RollBackInCopy(const Fd &store, const Fd &journal, const Fd &folder,
                    const std::string &folder_path, const char *name, Fd *copy);

}  // namespace winreg

#endif
