// What the test helpers print: Windows' wide text as UTF-8, in lines on
// standard output (which each sets to binary, so the tests get the bytes).
#ifndef WINE_TESTS_UTF8_LINES_H
#define WINE_TESTS_UTF8_LINES_H

#include <cstdio>
#include <string>

#include "registry.h"  // <windows.h>

inline std::string ToUtf8(const std::wstring &text) {
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::string::size_type>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

inline void PrintLine(const std::string &line) {
  std::fwrite((line + "\n").data(), 1, line.size() + 1, stdout);
}

#endif
