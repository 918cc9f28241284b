#include "user_text.h"

#include <cstdio>

#include "config_key.h"

bool ShowRequestedText(const std::string &text) {
  PrintLine(stdout, text);
  return CloseStandardOutput();
}

void ShowFailureLine(const std::string &line) { PrintErrorLine(line); }
