#include "standard_streams.h"
#include "user_text.h"

bool ShowRequestedText(const std::string &text) {
  PrintLine(stdout, text);
  return CloseStandardOutput();
}

void ShowFailureLine(const std::string &line) { PrintErrorLine(line); }

// An X display shows to whoever sits at it; without one, vdr says so itself.
bool WindowsCanBeSeen() { return true; }
