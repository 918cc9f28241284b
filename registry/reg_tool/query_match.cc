#include "query_match.h"

#include "unicode.h"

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

}  // namespace

bool Matches(const Search &search, const std::string &text) {
  const std::string pattern = search.exact ? search.pattern : "*" + search.pattern + "*";
  return Glob(pattern, text, search.case_sensitive);
}

}  // namespace reg_tool
