// The files export writes and import reads.
#ifndef REG_TOOL_FILE_IO_H
#define REG_TOOL_FILE_IO_H

#include <optional>
#include <string>

#include "parsed.h"

namespace reg_tool {

// The whole file, or why it cannot be read.
Parsed<std::string> ReadWholeFile(const std::string &path);

enum class PathKind {
  kMissing,
  kFolder,
  kFile,    // a file, or a symbolic link to one (or to nothing)
  kStream,  // a device, pipe or socket, such as /dev/stdout or /dev/null
};

// What is at `path`.
PathKind KindOf(const std::string &path);

// Puts `bytes` at `path`. A file is replaced in one step: the bytes are
// written to a new file in the same folder, synced and renamed over it, so
// that a failure leaves what was there as it was; it keeps its mode (and its
// owner, when run as root). A symbolic link there is replaced, not followed,
// so that a link planted in a shared folder cannot make root write elsewhere.
// A stream is written into, never replaced. Nothing on success, else why not.
std::optional<Failure> SaveFile(const std::string &path, const std::string &bytes);

// errno as a short Portuguese phrase.
std::string SystemErrorText(int error);

}  // namespace reg_tool

#endif
