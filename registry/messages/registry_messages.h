// Why a registry call failed, in Portuguese, for the user: one table for every
// program that reports registry results.
#ifndef REGISTRY_MESSAGES_REGISTRY_MESSAGES_H
#define REGISTRY_MESSAGES_REGISTRY_MESSAGES_H

#include <optional>
#include <string>

#include "registry.h"

// What the failed call was for, where the reason differs between the two.
enum class RegistryIntent { kReading, kChanging };

// The reason as a clause without its final full stop (the store's own problem,
// when this thread's latest call recorded one), for a line such as
// "vdr: não foi possível gravar o endereço do servidor: REASON." or "ERRO: REASON.".
std::string RegistryFailureReason(LONG code, RegistryIntent intent);

// Why a change that this thread's latest call made, and every reader already
// sees, may still be lost (the disk did not confirm it), as a clause without
// its final full stop; nothing when the change is known to be on disk.
std::optional<std::string> RegistryChangeWarning();

// Whether a call failed only because this user may not change the machine's
// settings, which running it as administrator would mend.
bool LacksAdministratorRight(LONG code);

// That reason without the step a terminal's user takes, for a window that
// tells its own way to get the right.
std::string LackOfAdministratorRightReason();

#endif
