// How a person asks any of our programs (reg, vdr, kest_conf) for its help,
// and how each refuses a switch it does not take: one rule for all three.
#ifndef USER_TEXT_HELP_SWITCH_H
#define USER_TEXT_HELP_SWITCH_H

#include <string>

// The switches every program takes for its help, in any case: "-h", "-?" and
// "--help" as on Linux, "/?", "/h" and "/help" as Windows' programs take them
// (reg.exe takes "/?" and "/h", with "/" or "-", and not "/help").
bool IsHelpSwitch(const std::string &argument);

// "/?", "/h" or "/help" in any case: help to a Windows program, never a
// program's data.
bool IsWindowsHelpSwitch(const std::string &argument);

// What every program says after its name when it does not take a switch,
// "opção desconhecida: -x", and the status it ends with: the usage's status.
std::string UnknownSwitchReason(const std::string &argument);
inline constexpr int kUnknownSwitchStatus = 2;

// The switches as the usages list them.
inline constexpr char kHelpSwitches[] = "-h, -?, --help, /?, /h, /help";

#endif
