#include "standard_streams.h"
#include "wide_text.h"

// A Windows console shows text in its own code page, not UTF-8: hand it the
// characters themselves. Redirected output keeps the UTF-8 bytes.
void PrintLine(std::FILE *stream, const std::string &line) {
  HANDLE console = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  const std::string text = line + "\n";
  const std::wstring wide = WideFromUtf8(text);
  if (GetConsoleMode(console, &mode) && !wide.empty()) {
    DWORD written = 0;
    std::fflush(stream);
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fputs(text.c_str(), stream);
}

// A handle is no small number that the next file opened could take.
void ReserveStandardStreams() {}
