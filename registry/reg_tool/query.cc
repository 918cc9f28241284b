// reg query: the key's values and subkeys in reg.exe's layout, or what /f
// finds, printed only once all of it has been read, so a failure never
// leaves half a listing.
#include "keys.h"
#include "messages.h"
#include "operations.h"
#include "output.h"
#include "text.h"
#include "value_text.h"

namespace reg_tool {
namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes of the character at `at`: one UTF-8 sequence, or a stray byte.
size_t CharacterAt(const std::string &text, size_t at) {
  const size_t length = Utf8SequenceLength(std::string_view(text).substr(at));
  return length == 0 ? 1 : length;
}

bool SameAt(const std::string &pattern, size_t p, const std::string &text, size_t t, size_t length,
            bool case_sensitive) {
  if (t + length > text.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    const char a = pattern[p + i];
    const char b = text[t + i];
    if (case_sensitive ? a != b : Folded(a) != Folded(b)) return false;
  }
  return true;
}

// Matches all of `text` against all of `pattern`. A failed character after
// a * takes the * one character further, the usual way without recursion.
bool Glob(const std::string &pattern, const std::string &text, bool case_sensitive) {
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string::npos;
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_text = t;
      continue;
    }
    if (p < pattern.size()) {
      const size_t length = CharacterAt(pattern, p);
      if (pattern[p] == '?') {
        ++p;
        t += CharacterAt(text, t);
        continue;
      }
      if (SameAt(pattern, p, text, t, length, case_sensitive)) {
        p += length;
        t += length;
        continue;
      }
    }
    if (star == std::string::npos) return false;
    p = star;
    star_text += CharacterAt(text, star_text);
    t = star_text;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// `*` stands for any text and `?` for any one character; without /e the
// pattern may match any part of `text`, with /e all of it. Letters compare
// without regard to ASCII case unless /c, as the registry compares names.
bool Matches(const Search &search, const std::string &text) {
  const std::string pattern = search.exact ? search.pattern : "*" + search.pattern + "*";
  return Glob(pattern, text, search.case_sensitive);
}

constexpr char kColumnGap[] = "    ";
// What reg.exe of pt-BR Windows shows for an unnamed value that was never set.
constexpr char kNotSet[] = "(valor não definido)";

// "    name    TYPE    data\n"
std::string ColumnsLine(const std::string &name, DWORD type, const std::string &data) {
  return kColumnGap + name + kColumnGap + TypeName(type) + kColumnGap + data + "\n";
}

std::string ValueLine(const Value &value) {
  return ColumnsLine(Shown(ShownValueName(value.name)), value.type,
                     Shown(FormatData(value.type, value.bytes)));
}

std::string KeyLine(const std::string &full_name) { return Shown(full_name) + "\n"; }

std::string EndOfSearchLine(size_t matches) {
  return "Fim da pesquisa: " + std::to_string(matches) + " correspondência(s) encontrada(s).\n";
}

// The key's name, its values and the blank line that closes them; a key
// without values shows none of it unless `always`.
LONG AppendValues(HKEY key, const std::string &full_name, bool always, std::string *out) {
  std::vector<Value> values;
  const LONG result = ListValues(key, &values);
  if (result != ERROR_SUCCESS || (values.empty() && !always)) return result;
  *out += KeyLine(full_name);
  for (const Value &value : values) *out += ValueLine(value);
  *out += "\n";
  return ERROR_SUCCESS;
}

LONG ListKey(HKEY key, const std::string &full_name, std::string *out) {
  LONG result = AppendValues(key, full_name, false, out);
  std::vector<std::string> names;
  if (result == ERROR_SUCCESS) result = ListSubkeys(key, &names);
  for (const std::string &name : names) *out += KeyLine(ChildName(full_name, name));
  return result;
}

// The starting key shows only its values; every key below it shows its name.
LONG ListTree(HKEY key, const std::string &full_name, std::string *out) {
  return VisitTree(key, full_name, [&](HKEY each, const std::string &name) {
    return AppendValues(each, name, name != full_name, out);
  });
}

// The unnamed value is always there to ask about: never set, it is shown so.
LONG ShowValue(HKEY key, const std::string &full_name, const std::string &name, std::string *out) {
  Value value;
  const LONG result = ReadValue(key, name, &value);
  if (result == ERROR_FILE_NOT_FOUND && name.empty()) {
    *out += KeyLine(full_name) + ColumnsLine(ShownValueName(name), REG_SZ, kNotSet) + "\n";
    return ERROR_SUCCESS;
  }
  if (result == ERROR_SUCCESS) *out += KeyLine(full_name) + ValueLine(value) + "\n";
  return result;
}

// Every key of the tree that has the value, then how many there were.
LONG FindValueInTree(HKEY key, const std::string &full_name, const std::string &name,
                     std::string *out) {
  size_t matches = 0;
  const LONG result = VisitTree(key, full_name, [&](HKEY each, const std::string &each_name) {
    Value value;
    const LONG read = ReadValue(each, name, &value);
    if (read != ERROR_SUCCESS) return read == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : read;
    *out += KeyLine(each_name) + ValueLine(value) + "\n";
    ++matches;
    return ERROR_SUCCESS;
  });
  *out += EndOfSearchLine(matches);
  return result;
}

bool ValueMatches(const Search &search, const Value &value) {
  return (search.in_value_names && Matches(search, value.name)) ||
         (search.in_data && Matches(search, FormatData(value.type, value.bytes)));
}

// One key of a search: its matching values under its name, then its matching subkeys.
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
