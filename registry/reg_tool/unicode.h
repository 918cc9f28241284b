// Text as the stand-in keeps it (UTF-8 bytes) and as .reg files and Windows
// keep it (UTF-16LE).
#ifndef REG_TOOL_UNICODE_H
#define REG_TOOL_UNICODE_H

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

}  // namespace reg_tool

#endif
