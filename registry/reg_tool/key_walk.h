// Walking a tree of keys for the operations that read all of it.
#ifndef REG_TOOL_KEY_WALK_H
#define REG_TOOL_KEY_WALK_H

#include <functional>
#include <string>

#include "registry.h"

namespace reg_tool {

using Visit = std::function<LONG(HKEY key, const std::string &full_name)>;

// Visits the key and then, depth first in the registry's order, every key
// below it, until a visit fails. A subkey deleted meanwhile is simply no
// longer there.
LONG VisitTree(HKEY key, const std::string &full_name, const Visit &visit);

}  // namespace reg_tool

#endif
