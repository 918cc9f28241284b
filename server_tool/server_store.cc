#include "server_store.h"

#include "config_key.h"

LONG StoreServerAddress(const std::string &address) { return WriteKDB(address); }
