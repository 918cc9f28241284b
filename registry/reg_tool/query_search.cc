#include "query_search.h"

#include <algorithm>
#include <vector>

#include "key_access.h"
#include "key_name.h"
#include "key_walk.h"
#include "query_text.h"
#include "value_text.h"

namespace reg_tool {
namespace {

// Names compare without regard to ASCII case, as the registry compares them.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameCharacter(char a, char b, bool case_sensitive) {
  return case_sensitive ? a == b : Folded(a) == Folded(b);
}

// Whether `text` (a name, or data as query shows it) matches the search.
bool Matches(const Search &search, const std::string &text) {
  const auto same = [&](char a, char b) { return SameCharacter(a, b, search.case_sensitive); };
  if (search.exact) {
    return text.size() == search.text.size() &&
           std::equal(text.begin(), text.end(), search.text.begin(), same);
  }
  return std::search(text.begin(), text.end(), search.text.begin(), search.text.end(), same) !=
         text.end();
}

bool ValueMatches(const Search &search, const Value &value) {
  return (search.in_value_names && Matches(search, value.name)) ||
         (search.in_data && Matches(search, FormatData(value.type, value.bytes)));
}

// One key: its matching values under its name, then its matching subkeys.
LONG SearchKey(const Search &search, HKEY key, const std::string &full_name, std::string *out,
               size_t *matches) {
  std::vector<Value> values;
  std::vector<std::string> subkeys;
  LONG result = ListValues(key, &values);
  if (result == ERROR_SUCCESS) result = ListSubkeys(key, &subkeys);
  if (result != ERROR_SUCCESS) return result;
  std::string lines;
  for (const Value &value : values) {
    if (!ValueMatches(search, value)) continue;
    lines += ValueLine(value);
    ++*matches;
  }
  if (!lines.empty()) *out += KeyLine(full_name) + lines + "\n";
  for (const std::string &subkey : subkeys) {
    if (!search.in_key_names || !Matches(search, subkey)) continue;
    *out += KeyLine(ChildName(full_name, subkey));
    ++*matches;
  }
  return ERROR_SUCCESS;
}

}  // namespace

LONG SearchKeys(const Search &search, bool recursive, HKEY key, const std::string &full_name,
                std::string *out) {
  size_t matches = 0;
  const auto search_one = [&](HKEY each, const std::string &name) {
    return SearchKey(search, each, name, out, &matches);
  };
  const LONG result =
      recursive ? VisitTree(key, full_name, search_one) : search_one(key, full_name);
  *out += EndOfSearchLine(matches);
  return result;
}

}  // namespace reg_tool
