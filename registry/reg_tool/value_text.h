// Registry values as reg shows them and as it reads them from /t and /d.
#ifndef REG_TOOL_VALUE_TEXT_H
#define REG_TOOL_VALUE_TEXT_H

#include <optional>
#include <string>

#include "parsed.h"
#include "registry.h"

namespace reg_tool {

// The type /t names (any case); nothing for a type reg cannot write.
std::optional<DWORD> TypeNamed(const std::string &name);

// The bytes to store for /d `data` as a value of `type`, or why the data
// does not fit the type. No /d at all is empty text, or 0 for a number;
// `separator` parts the items of a REG_MULTI_SZ.
Parsed<std::string> EncodeData(DWORD type, const std::optional<std::string> &data,
                               const std::string &separator);

// The separator of REG_MULTI_SZ items when /s names none, as in reg.exe.
inline constexpr char kDefaultItemSeparator[] = "\\0";

// "REG_SZ" and the like; the number in hex for a type without a name.
std::string TypeName(DWORD type);

// The data column of reg query.
std::string FormatData(DWORD type, const std::string &bytes);

}  // namespace reg_tool

#endif
