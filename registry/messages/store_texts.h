// The reasons that depend on where the platform keeps its registry.
#ifndef REGISTRY_MESSAGES_STORE_TEXTS_H
#define REGISTRY_MESSAGES_STORE_TEXTS_H

#include <optional>
#include <string>

#include "registry_messages.h"

std::string AccessDeniedForChangeReason();
std::string DamagedStoreReason();
std::string StoreIoFailureReason();

// What the store itself recorded of this thread's latest call, when the
// platform tells that and the call answered `code`: why the store could not
// be used, or that a change made is not confirmed on disk.
std::optional<std::string> StoreProblemText(LONG code, RegistryIntent intent);

#endif
