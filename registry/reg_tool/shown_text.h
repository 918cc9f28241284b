// Names and data as reg prints them on stdout.
#ifndef REG_TOOL_SHOWN_TEXT_H
#define REG_TOOL_SHOWN_TEXT_H

#include <string>

namespace reg_tool {

// On a terminal, control characters (C0, DEL, C1) and bytes that are not
// UTF-8 are shown as \xHH, for they could move its cursor or change its
// settings; into a pipe or a file the text goes as it is, as from reg.exe.
std::string Shown(const std::string &text);

// The same rule, whatever stdout is.
std::string EscapedForTerminal(const std::string &text);

}  // namespace reg_tool

#endif
