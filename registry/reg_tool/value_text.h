// Registry values as reg shows them.
#ifndef REG_TOOL_VALUE_TEXT_H
#define REG_TOOL_VALUE_TEXT_H

#include <string>

#include "registry.h"

namespace reg_tool {

// How a value's name is shown: the unnamed one as pt-BR Windows names it.
std::string ShownValueName(const std::string &name);

// "REG_SZ" and the like; the number in hex for a type without a name.
std::string TypeName(DWORD type);

// The data column of reg query.
std::string FormatData(DWORD type, const std::string &bytes);

}  // namespace reg_tool

#endif
