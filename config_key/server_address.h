// What every way in (vdr, vdr.exe, the MSI's SERVER, a site package, the
// Debian question) accepts as the server address: one rule, here. The
// configure check and the package's shell check follow it.
#ifndef CONFIG_KEY_SERVER_ADDRESS_H
#define CONFIG_KEY_SERVER_ADDRESS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The longest address, in bytes of UTF-8: far beyond any host name and port,
// and short enough for a policy template's text box.
inline constexpr std::size_t kMaxServerAddressBytes = 1023;

// Why a text cannot be the server address, in the order the rule looks.
enum class AddressRefusal {
  kBlank,              // nothing, or nothing but blanks (space, tab, newline...)
  kTooLong,            // more than kMaxServerAddressBytes bytes
  kNotUtf8,            // bytes that are not UTF-8 text
  kControlCharacter,   // a tab, a newline, an escape... (C0, DEL or C1)
  kOutsideCodePage,    // a character code page 1252 lacks (the MSI's, Windows')
  kLeadingHyphen,      // every program takes it for an option
  kHelpSwitch,         // "/?..." , "/h" or "/help" in any case: help to Windows' programs
};

// Why `address` (UTF-8, as stored) cannot be the server address, or nothing
// when it can. Spaces inside or around an address are kept, not refused.
std::optional<AddressRefusal> ServerAddressRefusal(std::string_view address);

// The reason in Portuguese, as the rest of a sentence that begins with the
// address's name: "O endereço do servidor " + reason + ".".
std::string AddressRefusalReason(AddressRefusal refusal);

#endif
