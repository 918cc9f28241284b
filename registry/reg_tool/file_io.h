// The files export writes and import reads.
#ifndef REG_TOOL_FILE_IO_H
#define REG_TOOL_FILE_IO_H

#include <optional>
#include <string>

#include "parsed.h"

namespace reg_tool {

// The whole file, or why it cannot be read.
Parsed<std::string> ReadWholeFile(const std::string &path);

enum class PathKind { kMissing, kFolder, kOther };

// What is at `path`; a symbolic link counts as itself, not as its target.
PathKind KindOf(const std::string &path);

// Puts `bytes` at `path` in one step: they are written to a new file in the
// same folder, synced and renamed over `path`, so that a failure leaves what
// was there as it was. A file replaced keeps its mode (and its owner, when
// run as root); a symbolic link at `path` is replaced, not followed.
// Nothing on success, else why not.
std::optional<Failure> ReplaceFile(const std::string &path, const std::string &bytes);

// errno as a short Portuguese phrase.
std::string SystemErrorText(int error);

}  // namespace reg_tool

#endif
