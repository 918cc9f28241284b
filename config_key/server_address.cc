#include "server_address.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

// Code page 1252's characters above U+00FF (its bytes 0x80-0x9F); the rest
// of its non-ASCII ones are U+00A0-U+00FF. Sorted.
constexpr char32_t kCodePage1252Extras[] = {
    0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E, 0x0192, 0x02C6,
    0x02DC, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E,
    0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122};

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool InCodePage1252(char32_t c) {
  if (c < 0x100) return true;
  return std::binary_search(std::begin(kCodePage1252Extras), std::end(kCodePage1252Extras), c);
}

// The characters of `text`, or nothing when it is not UTF-8 (overlong forms
// and surrogates included).
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string decoded;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    decoded.push_back(c);
    i += length;
  }
  return decoded;
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

bool IsHelpSwitch(std::string_view address) {
  const std::string lowered = Lowered(address);
  return lowered.rfind("/?", 0) == 0 || lowered == "/h" || lowered == "/help";
}

}  // namespace

std::optional<AddressRefusal> ServerAddressRefusal(std::string_view address) {
  if (address.find_first_not_of(kBlanks) == std::string_view::npos) return AddressRefusal::kBlank;
  if (address.size() > kMaxServerAddressBytes) return AddressRefusal::kTooLong;
  const std::optional<std::u32string> characters = DecodeUtf8(address);
  if (!characters) return AddressRefusal::kNotUtf8;
  if (std::any_of(characters->begin(), characters->end(), IsControl))
    return AddressRefusal::kControlCharacter;
  if (!std::all_of(characters->begin(), characters->end(), InCodePage1252))
    return AddressRefusal::kOutsideCodePage;
  if (address.front() == '-') return AddressRefusal::kLeadingHyphen;
  if (IsHelpSwitch(address)) return AddressRefusal::kHelpSwitch;
  return std::nullopt;
}

std::string AddressRefusalReason(AddressRefusal refusal) {
  switch (refusal) {
    case AddressRefusal::kBlank:
      return "está em branco";
    case AddressRefusal::kTooLong:
      return "tem mais de " + std::to_string(kMaxServerAddressBytes) + " bytes";
    case AddressRefusal::kNotUtf8:
      return "não é texto UTF-8 válido";
    case AddressRefusal::kControlCharacter:
      return "contém um caractere de controle (tabulação, quebra de linha ou outro)";
    case AddressRefusal::kOutsideCodePage:
      return "contém um caractere fora da página de código 1252 do Windows";
    case AddressRefusal::kLeadingHyphen:
      return "não pode começar com hífen (seria lido como uma opção)";
    case AddressRefusal::kHelpSwitch:
      return "não pode começar com /? nem ser /h ou /help (seria lido como um pedido de ajuda)";
  }
  return "não é aceito";
}
