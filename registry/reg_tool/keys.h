// Keys through the registry API: opening them into owners that close them,
// enumerations that survive names and data of any size, walking and deleting a tree.
#ifndef REG_TOOL_KEY_ACCESS_H
#define REG_TOOL_KEY_ACCESS_H

#include <functional>
#include <string>
#include <vector>

#include "registry.h"
#include "registry_key.h"

namespace reg_tool {

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string bytes;
};

// Opens or creates `parent`\subkey.
LONG OpenKey(HKEY parent, const std::string &subkey, REGSAM access, UniqueKey *key);
LONG CreateKey(HKEY parent, const std::string &subkey, REGSAM access, UniqueKey *key);

// The names of the key's subkeys, in the registry's order.
LONG ListSubkeys(HKEY key, std::vector<std::string> *names);
LONG ListValues(HKEY key, std::vector<Value> *values);
LONG ReadValue(HKEY key, const std::string &name, Value *value);

// Deletes `parent`\subkey with every key below it, as one change.
LONG DeleteTree(HKEY parent, const std::string &subkey);

using Visit = std::function<LONG(HKEY key, const std::string &full_name)>;

// Visits the key and then, depth first in the registry's order, every key
// below it, until a visit fails. A subkey deleted meanwhile is simply no
// longer there.
LONG VisitTree(HKEY key, const std::string &full_name, const Visit &visit);

}  // namespace reg_tool

#endif
