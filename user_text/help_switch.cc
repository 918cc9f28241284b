#include "help_switch.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lowered(const std::string &text) {
  std::string lowered = text;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

}  // namespace

bool IsWindowsHelpSwitch(const std::string &argument) {
  const std::string lowered = Lowered(argument);
  return lowered == "/?" || lowered == "/h" || lowered == "/help";
}

bool IsHelpSwitch(const std::string &argument) {
  const std::string lowered = Lowered(argument);
  return lowered == "-h" || lowered == "-?" || lowered == "--help" || IsWindowsHelpSwitch(argument);
}

std::string UnknownSwitchReason(const std::string &argument) {
  return "opção desconhecida: " + argument;
}
