#include <cstdio>

#include "config_key.h"

#ifdef _WIN32
#include <string>

// A Windows console shows text in its own code page, not UTF-8: hand it the
// characters themselves. Redirected output keeps the UTF-8 bytes.
void PrintLine(std::FILE *stream, const std::string &line) {
  HANDLE console = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  const std::string text = line + "\n";
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0);
  if (GetConsoleMode(console, &mode) && length > 0) {
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    DWORD written = 0;
    std::fflush(stream);
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fputs(text.c_str(), stream);
}
#else
void PrintLine(std::FILE *stream, const std::string &line) {
  std::fprintf(stream, "%s\n", line.c_str());
}
#endif

void PrintErrorLine(const std::string &line) { PrintLine(stderr, line); }
