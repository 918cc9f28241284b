// reg add: stores a value, the unnamed one when none is named, creating the
// key and its parents; all of it as one change, so that a refused value
// leaves no key behind.
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <vector>

#include "confirm.h"
#include "keys.h"
#include "messages.h"
#include "operations.h"
#include "registry_change.h"
#include "server_change.h"
#include "text.h"
#include "value_text.h"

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

// The type /t names (any case); nothing for a type reg cannot write.
std::optional<DWORD> TypeNamed(const std::string &name) {
  for (const WritableType &entry : kWritableTypes) {
    if (strcasecmp(name.c_str(), entry.name) == 0) return entry.type;
  }
  return std::nullopt;
}

// The bytes to store for /d `data` as a value of `type`, as reg.exe stores
// them, or why the data does not fit the type. Without /d, text types and REG_BINARY store nothing
// typed and REG_QWORD stores 0, but a REG_DWORD needs its number, as in reg.exe.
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

// The separator of REG_MULTI_SZ items when /s names none, as in reg.exe.
constexpr char kDefaultItemSeparator[] = "\\0";

// Whether the value is there already; a missing key simply has no value yet.
// The key is opened for writing, so that missing rights are told before any question.
LONG FindValue(const KeyName &key, const std::string &name, bool *exists) {
  UniqueKey opened;
  LONG result = OpenKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened);
  if (result == ERROR_SUCCESS)
    result = RegQueryValueExA(opened.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
  *exists = result == ERROR_SUCCESS;
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

LONG Store(const KeyName &key, const std::string &name, DWORD type, const std::string &bytes) {
  return winreg::ApplyAsOneChange([&] {
    UniqueKey opened;
    LONG result = CreateKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_SET_VALUE, &opened);
    // One command-line argument is far below the 4 GiB a DWORD counts.
    if (result == ERROR_SUCCESS) {
      result = RegSetValueExA(opened.get(), name.c_str(), 0, type,
                              reinterpret_cast<const BYTE *>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }
    return result;
  });
}

}  // namespace

int RunAdd(const Command &command, const KeyName &key) {
  if (key.subkey.empty()) {
    return Fail(
        "a raiz HKEY_LOCAL_MACHINE não guarda valores; dê uma subchave, como em "
        "HKLM\\SOFTWARE\\...");
  }
  // The data is checked before anything is touched.
  const std::optional<DWORD> type = command.type ? TypeNamed(*command.type) : REG_SZ;
  if (!type) {
    return Fail("tipo desconhecido: " + *command.type +
                ". Use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD, "
                "REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_QWORD ou REG_NONE.");
  }
  const Parsed<std::string> bytes =
      EncodeData(*type, command.data, command.separator.value_or(kDefaultItemSeparator));
  if (!bytes) return Fail("dados inválidos: " + bytes.why() + ".");

  RecordedChange change(IsServerValue(key.subkey, command.value_name)
                            ? AddressRequest{AddressRequest::Kind::kValue, *type, *bytes}
                            : AddressRequest());
  const LONG result = change.Run([&] {
    // With /f there is nothing to ask, so nothing to look up first.
    bool exists = false;
    const LONG found = command.force ? ERROR_SUCCESS : FindValue(key, command.value_name, &exists);
    if (found != ERROR_SUCCESS) return found;
    if (exists &&
        !Confirm("O valor " + ShownValueName(command.value_name) + " já existe. Substituir", "/f")) {
      return change.Decline();
    }
    return Store(key, command.value_name, *type, *bytes);
  });
  return change.ExitStatus(result);
}

}  // namespace reg_tool
