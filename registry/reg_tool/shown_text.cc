#include "shown_text.h"

#include <unistd.h>

#include "unicode.h"

namespace reg_tool {
namespace {

bool IsControl(const std::string &character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first < 0x20 || first == 0x7F;
  // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
  return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

void AppendEscaped(const std::string &bytes, std::string *out) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (unsigned char byte : bytes) {
    *out += "\\x";
    *out += kDigits[byte >> 4];
    *out += kDigits[byte & 0xF];
  }
}

}  // namespace

std::string EscapedForTerminal(const std::string &text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(std::string_view(text).substr(at));
    const std::string character = text.substr(at, length == 0 ? 1 : length);
    if (length == 0 || IsControl(character)) {
      AppendEscaped(character, &out);
    } else {
      out += character;
    }
    at += character.size();
  }
  return out;
}

std::string Shown(const std::string &text) {
  static const bool kToTerminal = isatty(STDOUT_FILENO) == 1;
  return kToTerminal ? EscapedForTerminal(text) : text;
}

}  // namespace reg_tool
