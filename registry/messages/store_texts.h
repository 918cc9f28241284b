// The reasons that depend on where the platform keeps its registry.
#ifndef REGISTRY_MESSAGES_STORE_TEXTS_H
#define REGISTRY_MESSAGES_STORE_TEXTS_H

#include <optional>
#include <string>

#include "registry_messages.h"

std::string AccessDeniedForChangeReason();
std::string DamagedStoreReason();
std::string StoreIoFailureReason();

// Why the store itself could not be used by this thread's latest call, when
// the platform tells that and the store was the cause.
std::optional<std::string> StoreProblemText(RegistryIntent intent);

#endif
