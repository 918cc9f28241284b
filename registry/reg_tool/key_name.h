// A key as typed on the command line or named in a .reg file: the path
// below its root, and the full name reg prints for it.
#ifndef REG_TOOL_KEY_NAME_H
#define REG_TOOL_KEY_NAME_H

#include <string>

#include "parsed.h"

namespace reg_tool {

struct KeyName {
  std::string subkey;     // below HKEY_LOCAL_MACHINE, "" for the root itself
  std::string full_name;  // HKEY_LOCAL_MACHINE\subkey
};

// The key, or why the name cannot be used.
Parsed<KeyName> ParseKeyName(const std::string &typed);

// The full name of a subkey of `parent`.
std::string ChildName(const std::string &parent, const std::string &child);

}  // namespace reg_tool

#endif
