// How vdr stores the server address, from its command line and from its
// window alike.
#ifndef SERVER_TOOL_STORE_SERVER_ADDRESS_H
#define SERVER_TOOL_STORE_SERVER_ADDRESS_H

#include <string>

#include "registry.h"

// WriteKDB, with a record of the change in the system's log. Returns
// WriteKDB's result code.
LONG StoreServerAddress(const std::string &address);

#endif
