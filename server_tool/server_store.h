// The one way vdr stores the server address, from the command line or the window.
#ifndef SERVER_TOOL_SERVER_STORE_H
#define SERVER_TOOL_SERVER_STORE_H

#include <string>

#include "registry.h"

// Stores `address` (checked by the caller) as the server address; the registry's result code.
LONG StoreServerAddress(const std::string &address);

#endif
