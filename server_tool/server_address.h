// What vdr accepts as a server address.
#ifndef SERVER_TOOL_SERVER_ADDRESS_H
#define SERVER_TOOL_SERVER_ADDRESS_H

#include <string>

// Nothing, or nothing but blanks: no server is named, so nothing may be stored.
bool IsBlankAddress(const std::string &address);

#endif
