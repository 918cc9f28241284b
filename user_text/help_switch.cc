#include "help_switch.h"

#include <algorithm>
#include <cctype>

bool IsWindowsHelpSwitch(const std::string &argument) {
  std::string lowered = argument;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered == "/?" || lowered == "/h" || lowered == "/help";
}

bool IsHelpSwitch(const std::string &argument) {
  return argument == "--help" || argument == "-h" || IsWindowsHelpSwitch(argument);
}
