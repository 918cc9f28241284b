// reg add's /t and /d: the type named and the bytes stored for the data typed.
#ifndef REG_TOOL_ADD_DATA_H
#define REG_TOOL_ADD_DATA_H

#include <optional>
#include <string>

#include "parsed.h"
#include "registry.h"

namespace reg_tool {

// The type /t names (any case); nothing for a type reg cannot write.
std::optional<DWORD> TypeNamed(const std::string &name);

// The bytes to store for /d `data` as a value of `type`, as reg.exe stores
// them, or why the data does not fit the type. `separator` parts the items
// of a REG_MULTI_SZ.
Parsed<std::string> EncodeData(DWORD type, const std::optional<std::string> &data,
                               const std::string &separator);

// The separator of REG_MULTI_SZ items when /s names none, as in reg.exe.
inline constexpr char kDefaultItemSeparator[] = "\\0";

}  // namespace reg_tool

#endif
