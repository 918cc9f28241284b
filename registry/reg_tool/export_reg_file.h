// Writing keys as a .reg file in the form of regedit and reg.exe: "Windows
// Registry Editor Version 5.00", UTF-16LE with a byte order mark, CRLF.
#ifndef REG_TOOL_EXPORT_REG_FILE_H
#define REG_TOOL_EXPORT_REG_FILE_H

#include <string>
#include <vector>

#include "keys.h"
#include "parsed.h"

namespace reg_tool {

// One key of the file: its full name and its values, in the registry's order.
struct KeySection {
  std::string full_name;
  std::vector<Value> values;
};

// The file's bytes, or why a name or a text cannot be written in it: the
// file holds UTF-16 text, so names and texts that are not UTF-8 are refused
// rather than changed.
Parsed<std::string> RegFileBytes(const std::vector<KeySection> &sections);

}  // namespace reg_tool

#endif
