#include "export_reg_file.h"

#include <cstdio>

#include "text.h"
#include "value_text.h"

namespace reg_tool {
namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";
constexpr char kByteOrderMark[] = "\xFF\xFE";
// Hex data wraps as regedit wraps it: after the byte that takes a line past
// this many characters, with a backslash and two spaces on the next line.
constexpr size_t kWrapAfter = 76;

// Quoted, with backslash, quote and line ends escaped.
std::string Quoted(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Text with one NUL at its end and no other, nor a line end, is written as
// "text"; anything else goes as hex(1), which keeps every byte.
bool IsPlainText(const std::string &bytes) {
  if (bytes.empty() || bytes.back() != '\0') return false;
  const std::string text = bytes.substr(0, bytes.size() - 1);
  return text.find_first_of(std::string("\0\r\n", 3)) == std::string::npos && IsUtf8(text);
}

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::string HexPrefix(DWORD type) {
  if (type == REG_BINARY) return "hex:";
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(type));
  return prefix;
}

std::string HexBytes(const std::string &line_start, const std::string &bytes) {
  std::string out = line_start;
  size_t column = Utf16Length(line_start);
  for (size_t i = 0; i < bytes.size(); ++i) {
    AppendHexByte(static_cast<unsigned char>(bytes[i]), HexLetters::kSmall, &out);
    column += 2;
    if (i + 1 == bytes.size()) break;
    out += ',';
    ++column;
    if (column > kWrapAfter) {
      out += "\\\r\n  ";
      column = 2;
    }
  }
  return out;
}

std::string Dword(const std::string &bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "dword:%02x%02x%02x%02x", static_cast<unsigned char>(bytes[3]),
                static_cast<unsigned char>(bytes[2]), static_cast<unsigned char>(bytes[1]),
                static_cast<unsigned char>(bytes[0]));
  return text;
}

Failure NotText(const std::string &what, const KeySection &section) {
  return Failure{what + " da chave " + section.full_name +
                 " não é texto UTF-8 válido e não pode ser escrito em um arquivo .reg sem ser "
                 "alterado; nada foi exportado"};
}

Parsed<std::string> ValueLine(const Value &value, const KeySection &section) {
  const std::string shown_name = ShownValueName(value.name);
  if (!IsUtf8(value.name)) return NotText("o nome do valor " + shown_name, section);
  const std::string start = (value.name.empty() ? "@" : Quoted(value.name)) + "=";
  if (value.type == REG_SZ && IsPlainText(value.bytes)) {
    return start + Quoted(value.bytes.substr(0, value.bytes.size() - 1)) + "\r\n";
  }
  if (value.type == REG_DWORD && value.bytes.size() == 4)
    return start + Dword(value.bytes) + "\r\n";
  std::string bytes = value.bytes;
  if (IsTextType(value.type)) {
    const std::optional<std::string> utf16 = Utf8ToUtf16Le(value.bytes);
    if (!utf16) return NotText("o texto do valor " + shown_name, section);
    bytes = *utf16;
  }
  return HexBytes(start + HexPrefix(value.type), bytes) + "\r\n";
}

Parsed<std::string> SectionText(const KeySection &section) {
  if (!IsUtf8(section.full_name) || section.full_name.find_first_of("\r\n") != std::string::npos) {
    return Failure{"o nome da chave " + section.full_name +
                   " não é texto UTF-8 de uma só linha e não pode ser escrito em um arquivo .reg; "
                   "nada foi exportado"};
  }
  std::string text = "[" + section.full_name + "]\r\n";
  for (const Value &value : section.values) {
    const Parsed<std::string> line = ValueLine(value, section);
    if (!line) return line;
    text += *line;
  }
  return text + "\r\n";
}

}  // namespace

Parsed<std::string> RegFileBytes(const std::vector<KeySection> &sections) {
  std::string text = kHeader;
  for (const KeySection &section : sections) {
    const Parsed<std::string> section_text = SectionText(section);
    if (!section_text) return section_text;
    text += *section_text;
  }
  // Every part was checked to be UTF-8 on the way.
  return kByteOrderMark + *Utf8ToUtf16Le(text);
}

}  // namespace reg_tool
