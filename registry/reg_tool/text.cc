#include "text.h"

#include <unistd.h>

#include <cstdint>

namespace reg_tool {
namespace {

struct Decoded {
  uint32_t code_point;
  size_t length;  // 0 when the bytes do not start a well-formed sequence
};

Decoded DecodeUtf8(std::string_view text) {
  if (text.empty()) return {0, 0};
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  const size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || text.size() < length) return {0, 0};
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return {0, 0};
  uint32_t code_point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    code_point = code_point << 6 | (byte(i) & 0x3F);
  }
  return {code_point, length};
}

void AppendUnit(uint32_t unit, std::string *out) {
  *out += static_cast<char>(unit & 0xFF);
  *out += static_cast<char>(unit >> 8);
}

void AppendUtf8(uint32_t code_point, std::string *out) {
  if (code_point < 0x80) {
    *out += static_cast<char>(code_point);
    return;
  }
  const size_t length = code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
  static const unsigned char kLeads[] = {0, 0, 0xC0, 0xE0, 0xF0};
  *out += static_cast<char>(kLeads[length] | code_point >> (6 * (length - 1)));
  for (size_t i = length - 1; i-- > 0;)
    *out += static_cast<char>(0x80 | ((code_point >> (6 * i)) & 0x3F));
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool IsControl(const std::string &character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return first < 0x20 || first == 0x7F;
  // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
  return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

void AppendEscaped(const std::string &bytes, std::string *out) {
  for (unsigned char byte : bytes) {
    *out += "\\x";
    AppendHexByte(byte, HexLetters::kCapital, out);
  }
}

}  // namespace

void AppendHexByte(unsigned char byte, HexLetters letters, std::string *out) {
  const char *digits = letters == HexLetters::kCapital ? "0123456789ABCDEF" : "0123456789abcdef";
  *out += digits[byte >> 4];
  *out += digits[byte & 0xF];
}

size_t Utf8SequenceLength(std::string_view text) { return DecodeUtf8(text).length; }

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const Decoded decoded = DecodeUtf8(text);
    if (decoded.length == 0) return false;
    text.remove_prefix(decoded.length);
  }
  return true;
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  while (!text.empty()) {
    const Decoded decoded = DecodeUtf8(text);
    text.remove_prefix(decoded.length == 0 ? 1 : decoded.length);
    ++count;
  }
  return count;
}

size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  while (!text.empty()) {
    const Decoded decoded = DecodeUtf8(text);
    units += decoded.length == 4 ? 2 : 1;
    text.remove_prefix(decoded.length == 0 ? 1 : decoded.length);
  }
  return units;
}

std::optional<std::string> Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  while (!utf8.empty()) {
    const Decoded decoded = DecodeUtf8(utf8);
    if (decoded.length == 0) return std::nullopt;
    if (decoded.code_point >= 0x10000) {
      const uint32_t above = decoded.code_point - 0x10000;
      AppendUnit(0xD800 | above >> 10, &out);
      AppendUnit(0xDC00 | (above & 0x3FF), &out);
    } else {
      AppendUnit(decoded.code_point, &out);
    }
    utf8.remove_prefix(decoded.length);
  }
  return out;
}

std::optional<std::string> Utf16LeToUtf8(std::string_view utf16le) {
  if (utf16le.size() % 2 != 0) return std::nullopt;
  const auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(utf16le[2 * i])) |
           static_cast<uint32_t>(static_cast<unsigned char>(utf16le[2 * i + 1])) << 8;
  };
  const size_t units = utf16le.size() / 2;
  std::string out;
  out.reserve(utf16le.size());
  for (size_t i = 0; i < units; ++i) {
    uint32_t code_point = unit(i);
    if (IsLowSurrogate(code_point)) return std::nullopt;
    if (IsHighSurrogate(code_point)) {
      if (i + 1 == units || !IsLowSurrogate(unit(i + 1))) return std::nullopt;
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (unit(++i) - 0xDC00);
    }
    AppendUtf8(code_point, &out);
  }
  return out;
}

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
