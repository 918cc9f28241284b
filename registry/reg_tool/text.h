// Text as reg handles it: UTF-8 bytes as the stand-in keeps them, UTF-16LE
// as .reg files and Windows keep it, hexadecimal digits, and names and data
// as reg prints them on stdout.
#ifndef REG_TOOL_TEXT_H
#define REG_TOOL_TEXT_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace reg_tool {

bool IsUtf8(std::string_view text);

// Bytes in the well-formed UTF-8 sequence `text` starts with; 0 when none.
size_t Utf8SequenceLength(std::string_view text);

// Characters (code points) in well-formed UTF-8; a stray byte counts as one.
size_t CharacterCount(std::string_view text);

// UTF-16 code units, as Windows counts the length of a name; a stray byte
// counts as one (Windows turns it into U+FFFD).
size_t Utf16Length(std::string_view text);

// Nothing when `utf8` is not well-formed UTF-8.
std::optional<std::string> Utf8ToUtf16Le(std::string_view utf8);

// Nothing when `utf16le` has an odd number of bytes or a lone surrogate.
std::optional<std::string> Utf16LeToUtf8(std::string_view utf16le);

// On a terminal, control characters (C0, DEL, C1) and bytes that are not
// UTF-8 are shown as \xHH, for they could move its cursor or change its
// settings; into a pipe or a file the text goes as it is, as from reg.exe.
std::string Shown(const std::string &text);

// The same rule, whatever stdout is.
std::string EscapedForTerminal(const std::string &text);

// The digit's value, or -1 for a character that is no hex digit.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends `byte` as two hexadecimal digits: capitals as reg shows data, or
// small letters as .reg files hold it.
enum class HexLetters { kCapital, kSmall };
void AppendHexByte(unsigned char byte, HexLetters letters, std::string *out);

}  // namespace reg_tool

#endif
