// UTF-8 text as the characters Windows' wide calls take, and back (Windows only).
#ifndef USER_TEXT_WIDE_TEXT_H
#define USER_TEXT_WIDE_TEXT_H

#include <string>

#include "registry.h"

inline std::wstring WideFromUtf8(const std::string &utf8) {
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// A lone surrogate becomes U+FFFD.
inline std::string Utf8FromWide(const std::wstring &wide) {
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  }
  return utf8;
}

#endif
