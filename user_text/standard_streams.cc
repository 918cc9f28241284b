#include "standard_streams.h"

void PrintErrorLine(const std::string &line) { PrintLine(stderr, line); }

bool CloseStandardOutput() {
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return std::fclose(stdout) == 0 && flushed;
}
