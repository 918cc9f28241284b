// Reading hexadecimal digits, for /d data and .reg files alike.
#ifndef REG_TOOL_HEX_DIGIT_H
#define REG_TOOL_HEX_DIGIT_H

namespace reg_tool {

// The digit's value, or -1 for a character that is no hex digit.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace reg_tool

#endif
