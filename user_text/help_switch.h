// How a person used to Windows asks a program for its help.
#ifndef USER_TEXT_HELP_SWITCH_H
#define USER_TEXT_HELP_SWITCH_H

#include <string>

// "/?", "/h" or "/help", in any case, as Windows' own programs (reg among
// them) take them.
bool IsWindowsHelpSwitch(const std::string &argument);

// "-h" or "--help", as on Linux, or one of Windows' switches above.
bool IsHelpSwitch(const std::string &argument);

#endif
