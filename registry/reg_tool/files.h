// The files export writes and import reads, safe for root to handle in a
// folder other users can write: a link, device or pipe planted at the name
// is refused, never followed or written into; a link on the way to it that
// another user could have put there is not followed either (safe_path's
// rule), and no other user's lease makes reg wait.
#ifndef REG_TOOL_FILES_H
#define REG_TOOL_FILES_H

#include <cstddef>
#include <optional>
#include <string>

#include "parsed.h"

namespace reg_tool {

// The most import reads, and so the most export writes: far above any .reg
// file of a machine's settings, and room for a value of the store's largest.
inline constexpr size_t kMaxImportBytes = 256u << 20;

// The bytes of the regular file at `path`, or why not: a link, a device, a
// pipe or a file above `max_bytes` is refused before any of it is read.
Parsed<std::string> ReadRegularFile(const std::string &path, size_t max_bytes);

// Whether a regular file is at `path` (false when nothing is), or why
// nothing may be written there (a link, a folder, a device or a pipe).
Parsed<bool> ExportTargetExists(const std::string &path);

// Puts `bytes` at `path` in one step: a new file beside it, written, synced
// and renamed over the name, the folder then synced; once in place it takes
// the mode (and, for root, the owner) of the file it replaces. Everything
// happens through the folder's descriptor, and the name is checked there
// again first. Nothing on success, else why not; when the folder's sync
// failed after the rename, the file is in place and `*unconfirmed` says why
// it may not survive a power cut.
std::optional<Failure> SaveFile(const std::string &path, const std::string &bytes,
                                std::string *unconfirmed);

}  // namespace reg_tool

#endif
