#include "add_data.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include "hex_digit.h"
#include "unicode.h"

namespace reg_tool {
namespace {

struct WritableType {
  const char *name;
  DWORD type;
};

constexpr WritableType kWritableTypes[] = {
    {"REG_SZ", REG_SZ},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"REG_MULTI_SZ", REG_MULTI_SZ},
    {"REG_BINARY", REG_BINARY},
    {"REG_DWORD", REG_DWORD},
    {"REG_DWORD_LITTLE_ENDIAN", REG_DWORD},
    {"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
    {"REG_QWORD", REG_QWORD},
    {"REG_NONE", REG_NONE},
};

// Text is stored as reg.exe stores it: its bytes and one NUL.
std::string TextBytes(const std::string &text) { return text + '\0'; }

// REG_NONE keeps the text as reg.exe writes it, in UTF-16LE with its NUL,
// for the A calls hand REG_NONE's bytes through unchanged.
Parsed<std::string> NoneBytes(const std::string &text) {
  const std::optional<std::string> utf16 = Utf8ToUtf16Le(text);
  if (!utf16) return Failure{"REG_NONE guarda o texto em UTF-16, e este não é UTF-8 válido"};
  return *utf16 + std::string(2, '\0');
}

std::vector<std::string> ItemsOf(const std::string &text, const std::string &separator) {
  std::vector<std::string> items;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    items.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return items;
    start = end + separator.size();
  }
}

// Items end at each separator; one at the very end ends the list, and
// nothing but a separator is one empty item, as reg.exe reads them.
Parsed<std::string> MultiTextBytes(std::string text, const std::string &separator) {
  if (text.empty()) return std::string(1, '\0');
  if (text.size() >= separator.size() &&
      text.compare(text.size() - separator.size(), separator.size(), separator) == 0) {
    text.resize(text.size() - separator.size());
  }
  if (text.empty()) return std::string(2, '\0');
  std::string bytes;
  for (const std::string &item : ItemsOf(text, separator)) {
    if (item.empty()) {
      return Failure{"REG_MULTI_SZ não aceita itens vazios (" + separator + separator + " ou " +
                     separator + " no início)"};
    }
    bytes += TextBytes(item);
  }
  return bytes + '\0';
}

// An odd digit count gets a 0 in front, as reg.exe pads it.
Parsed<std::string> BinaryBytes(const std::string &text) {
  const std::string digits = text.size() % 2 == 0 ? text : "0" + text;
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexDigit(digits[i]);
    const int low = HexDigit(digits[i + 1]);
    if (high < 0 || low < 0) {
      return Failure{"REG_BINARY pede dígitos hexadecimais, como 0A1B, não \"" + text + "\""};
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

// Decimal, or hex after one 0x; nothing but digits. `may_be_negative` takes
// a decimal -N as 2^64 - N, as reg.exe does for REG_QWORD.
std::optional<unsigned long long> ParseNumber(const std::string &text, unsigned long long max,
                                              bool may_be_negative) {
  const bool negative = may_be_negative && !text.empty() && text[0] == '-';
  const std::string unsigned_text = negative ? text.substr(1) : text;
  const bool hex = unsigned_text.size() > 2 && unsigned_text[0] == '0' &&
                   (unsigned_text[1] == 'x' || unsigned_text[1] == 'X');
  if (negative && hex) return std::nullopt;
  const std::string digits = hex ? unsigned_text.substr(2) : unsigned_text;
  if (!AllDigits(digits, hex)) return std::nullopt;
  errno = 0;
  char *end = nullptr;
  const unsigned long long number = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || number > max) return std::nullopt;
  return negative ? 0 - number : number;
}

template <typename Number>
Parsed<std::string> NumberBytes(const std::string &text, const char *type_name) {
  constexpr bool kWide = sizeof(Number) == 8;
  const auto number = ParseNumber(text, std::numeric_limits<Number>::max(), kWide);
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

// Without /d, text types and REG_BINARY store nothing typed and REG_QWORD
// stores 0, but a REG_DWORD needs its number, as in reg.exe.
Parsed<std::string> EncodeData(DWORD type, const std::optional<std::string> &data,
                               const std::string &separator) {
  const std::string text = data.value_or(type == REG_QWORD ? "0" : "");
  switch (type) {
    case REG_MULTI_SZ:
      return MultiTextBytes(text, separator);
    case REG_BINARY:
      return BinaryBytes(text);
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      if (!data) return Failure{"falta /d com o número do REG_DWORD"};
      return NumberBytes<uint32_t>(text, "REG_DWORD");
    case REG_QWORD:
      return NumberBytes<uint64_t>(text, "REG_QWORD");
    case REG_NONE:
      return NoneBytes(text);
    default:  // REG_SZ and REG_EXPAND_SZ hold the text as given
      return TextBytes(text);
  }
}

}  // namespace reg_tool
