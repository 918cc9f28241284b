// Reading a .reg file into the changes that importing it makes, checked
// whole before any of them is made.
#ifndef REG_TOOL_IMPORT_REG_FILE_H
#define REG_TOOL_IMPORT_REG_FILE_H

#include <string>
#include <vector>

#include "parsed.h"
#include "registry.h"

namespace reg_tool {

struct ValueChange {
  std::string name;     // "" for the unnamed value (@)
  bool remove = false;  // "name"=-
  DWORD type = REG_NONE;
  std::string bytes;
};

// One [KEY] section: the key is created and its values set or removed, or,
// for [-KEY], the key is deleted with everything below it.
struct KeyChange {
  std::string subkey;  // below HKEY_LOCAL_MACHINE
  bool remove = false;
  std::vector<ValueChange> values;
};

// The file's changes in its order, or "linha N: why" for the first line
// that cannot be used.
Parsed<std::vector<KeyChange>> ReadRegFile(const std::string &bytes);

}  // namespace reg_tool

#endif
