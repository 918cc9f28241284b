#include "given_arguments.h"
#include "registry.h"  // <windows.h>
#include "wide_text.h"
// After <windows.h>, which it needs.
#include <shellapi.h>

namespace {

std::wstring WideFromAnsi(const std::string &ansi) {
  const int size = static_cast<int>(ansi.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), length);
  return wide;
}

std::string AnsiFromWide(const std::wstring &wide) {
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, ansi.data(), length, nullptr, nullptr);
  }
  return ansi;
}

}  // namespace

std::string ArgumentAsUtf8(const std::string &argument) {
  return Utf8FromWide(WideFromAnsi(argument));
}

// An argument that does not come back from the ANSI code page unchanged is
// one that main() got changed.
bool ArgumentsLostCharacters() {
  int count = 0;
  LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  bool lost = false;
  for (int i = 1; i < count && !lost; ++i) {
    const std::wstring given = arguments[i];
    lost = WideFromAnsi(AnsiFromWide(given)) != given;
  }
  LocalFree(arguments);
  return lost;
}
