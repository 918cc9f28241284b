#include "user_text.h"

#include <cstdio>

#include "config_key.h"

void ShowRequestedText(const std::string &text) { std::fputs(text.c_str(), stdout); }

void ShowFailureLine(const std::string &line) { PrintErrorLine(line); }
