// The lines reg query prints for keys and values.
#ifndef REG_TOOL_QUERY_TEXT_H
#define REG_TOOL_QUERY_TEXT_H

#include <cstddef>
#include <string>

#include "key_access.h"

namespace reg_tool {

// "    name    TYPE    data\n"
std::string ValueLine(const Value &value);

// A key's name on a line of its own.
std::string KeyLine(const std::string &full_name);

// The line a search ends with.
std::string EndOfSearchLine(size_t matches);

}  // namespace reg_tool

#endif
