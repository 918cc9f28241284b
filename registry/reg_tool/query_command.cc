// reg query: the key's values and subkeys in reg.exe's layout, printed only
// once all of it has been read, so a failure never leaves half a listing.
#include "commands.h"
#include "key_access.h"
#include "key_walk.h"
#include "messages.h"
#include "output.h"
#include "query_search.h"
#include "query_text.h"

namespace reg_tool {
namespace {

// The key's name, its values, and the blank line that closes them.
LONG AppendValues(HKEY key, const std::string &full_name, std::string *out) {
  std::vector<Value> values;
  const LONG result = ListValues(key, &values);
  if (result != ERROR_SUCCESS) return result;
  *out += KeyLine(full_name);
  for (const Value &value : values) *out += ValueLine(value);
  *out += "\n";
  return ERROR_SUCCESS;
}

LONG ListKey(HKEY key, const std::string &full_name, std::string *out) {
  LONG result = AppendValues(key, full_name, out);
  std::vector<std::string> names;
  if (result == ERROR_SUCCESS) result = ListSubkeys(key, &names);
  for (const std::string &name : names) *out += KeyLine(ChildName(full_name, name));
  return result;
}

LONG ListTree(HKEY key, const std::string &full_name, std::string *out) {
  return VisitTree(key, full_name, [out](HKEY each, const std::string &name) {
    return AppendValues(each, name, out);
  });
}

LONG ShowValue(HKEY key, const std::string &full_name, const std::string &name, std::string *out) {
  Value value;
  const LONG result = ReadValue(key, name, &value);
  if (result == ERROR_SUCCESS) *out += KeyLine(full_name) + ValueLine(value) + "\n";
  return result;
}

// Every key of the tree that has the value, then how many there were.
LONG FindValueInTree(HKEY key, const std::string &full_name, const std::string &name,
                     std::string *out) {
  size_t matches = 0;
  const LONG result = VisitTree(key, full_name, [&](HKEY each, const std::string &each_name) {
    const LONG shown = ShowValue(each, each_name, name, out);
    if (shown == ERROR_SUCCESS) ++matches;
    return shown == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : shown;
  });
  *out += EndOfSearchLine(matches);
  return result;
}

LONG Query(const Command &command, HKEY key, const std::string &full_name, std::string *out) {
  const bool one_value = command.values != ValueChoice::kNone;
  if (command.search) return SearchKeys(*command.search, command.recursive, key, full_name, out);
  if (one_value && command.recursive)
    return FindValueInTree(key, full_name, command.value_name, out);
  if (one_value) return ShowValue(key, full_name, command.value_name, out);
  if (command.recursive) return ListTree(key, full_name, out);
  return ListKey(key, full_name, out);
}

}  // namespace

int RunQuery(const Command &command, const KeyName &key) {
  UniqueKey opened;
  LONG result = OpenKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_READ, &opened);
  std::string out = "\n";
  if (result == ERROR_SUCCESS) result = Query(command, opened.get(), key.full_name, &out);
  if (result != ERROR_SUCCESS) return FailWith(result, RegistryIntent::kReading);
  Print(out);
  return 0;
}

}  // namespace reg_tool
