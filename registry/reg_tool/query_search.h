// reg query /f: finding a text in the names of keys and values and in data.
#ifndef REG_TOOL_QUERY_SEARCH_H
#define REG_TOOL_QUERY_SEARCH_H

#include <string>

#include "command_line.h"
#include "registry.h"

namespace reg_tool {

// Appends, for the key (and with `recursive` every key below it), the
// values that match and the names of the subkeys that match, then the line
// that counts the matches.
LONG SearchKeys(const Search &search, bool recursive, HKEY key, const std::string &full_name,
                std::string *out);

}  // namespace reg_tool

#endif
