// How a user who may not change the machine's settings gets vdr to store the address.
#ifndef SERVER_TOOL_ADMINISTRATOR_HINT_H
#define SERVER_TOOL_ADMINISTRATOR_HINT_H

#include <string>

// A sentence for the window's message box.
std::string HowToGetTheAdministratorRight();

// The command, run as administrator, that stores an address without the window.
std::string CommandThatStoresWithoutWindow();

#endif
