#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include "hex_digit.h"
#include "value_text.h"

namespace reg_tool {
namespace {

struct WritableType {
  const char *name;
  DWORD type;
};

constexpr WritableType kWritableTypes[] = {
    {"REG_SZ", REG_SZ},         {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD},         {"REG_QWORD", REG_QWORD},
    {"REG_NONE", REG_NONE},
};

// Text is stored as reg.exe stores it: its bytes and one NUL.
std::string TextBytes(const std::string &text) { return text + '\0'; }

Parsed<std::string> MultiTextBytes(const std::string &text, const std::string &separator) {
  std::vector<std::string> items;
  for (size_t start = 0; !text.empty();) {
    const size_t end = text.find(separator, start);
    items.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + separator.size();
  }
  std::string bytes;
  for (const std::string &item : items) {
    if (item.empty()) {
      return Failure{"REG_MULTI_SZ não aceita itens vazios (" + separator + separator + ", ou " +
                     separator + " no início ou no fim)"};
    }
    bytes += TextBytes(item);
  }
  return bytes + '\0';
}

Parsed<std::string> BinaryBytes(const std::string &text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (high < 0 || low < 0) {
      return Failure{"REG_BINARY pede pares de dígitos hexadecimais, como 0A1B, não \"" + text +
                     "\""};
    }
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

bool AllDigits(const std::string &digits, bool hex) {
  for (char c : digits) {
    if (HexDigit(c) < 0 || (!hex && c > '9')) return false;
  }
  return !digits.empty();
}

// Decimal, or hex after one 0x; no sign, no spaces, nothing but digits.
std::optional<unsigned long long> ParseNumber(const std::string &text, unsigned long long max) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (!AllDigits(digits, hex)) return std::nullopt;
  errno = 0;
  char *end = nullptr;
  const unsigned long long number = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || number > max) return std::nullopt;
  return number;
}

template <typename Number>
Parsed<std::string> NumberBytes(const std::string &text, const char *type_name) {
  const auto number = ParseNumber(text, std::numeric_limits<Number>::max());
  if (!number) {
    return Failure{std::string(type_name) + " pede um número de 0 a " +
                   std::to_string(std::numeric_limits<Number>::max()) +
                   " (decimal ou 0x hexadecimal), não \"" + text + "\""};
  }
  std::string bytes;
  for (size_t i = 0; i < sizeof(Number); ++i)
    bytes += static_cast<char>((*number >> (8 * i)) & 0xFF);
  return bytes;  // little-endian, as the registry keeps numbers
}

}  // namespace

std::optional<DWORD> TypeNamed(const std::string &name) {
  for (const WritableType &entry : kWritableTypes) {
    if (strcasecmp(name.c_str(), entry.name) == 0) return entry.type;
  }
  return std::nullopt;
}

Parsed<std::string> EncodeData(DWORD type, const std::optional<std::string> &data,
                               const std::string &separator) {
  const bool number = type == REG_DWORD || type == REG_QWORD;
  const std::string text = data.value_or(number ? "0" : "");
  switch (type) {
    case REG_MULTI_SZ:
      return MultiTextBytes(text, separator);
    case REG_BINARY:
      return BinaryBytes(text);
    case REG_DWORD:
      return NumberBytes<uint32_t>(text, "REG_DWORD");
    case REG_QWORD:
      return NumberBytes<uint64_t>(text, "REG_QWORD");
    default:  // REG_SZ, REG_EXPAND_SZ and REG_NONE hold the text as given
      return TextBytes(text);
  }
}

}  // namespace reg_tool
