// reg query /f: whether a name or a data text matches the search's pattern.
#ifndef REG_TOOL_QUERY_MATCH_H
#define REG_TOOL_QUERY_MATCH_H

#include <string>

#include "command_line.h"

namespace reg_tool {

// `*` stands for any text and `?` for any one character; without /e the
// pattern may match any part of `text`, with /e all of it. Letters compare
// without regard to ASCII case unless /c, as the registry compares names.
bool Matches(const Search &search, const std::string &text);

}  // namespace reg_tool

#endif
