// The reasons that depend on where the platform keeps its registry.
#ifndef REGISTRY_MESSAGES_STORE_TEXTS_H
#define REGISTRY_MESSAGES_STORE_TEXTS_H

#include <string>

std::string AccessDeniedForChangeReason();
std::string DamagedStoreReason();
std::string StoreIoFailureReason();

#endif
