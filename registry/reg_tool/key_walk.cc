#include "key_walk.h"

#include <vector>

#include "key_access.h"
#include "key_name.h"

namespace reg_tool {

LONG VisitTree(HKEY key, const std::string &full_name, const Visit &visit) {
  LONG result = visit(key, full_name);
  std::vector<std::string> names;
  if (result == ERROR_SUCCESS) result = ListSubkeys(key, &names);
  for (size_t i = 0; i < names.size() && result == ERROR_SUCCESS; ++i) {
    UniqueKey child;
    result = OpenKey(key, names[i], KEY_READ, &child);
    if (result == ERROR_FILE_NOT_FOUND) {
      result = ERROR_SUCCESS;
      continue;
    }
    if (result == ERROR_SUCCESS)
      result = VisitTree(child.get(), ChildName(full_name, names[i]), visit);
  }
  return result;
}

}  // namespace reg_tool
