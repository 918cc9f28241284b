// Who asked for this run when sudo or pkexec gave it root's rights: the user
// they name in the environment (Linux only).
#ifndef USER_TEXT_GIVEN_RIGHTS_H
#define USER_TEXT_GIVEN_RIGHTS_H

#include <sys/types.h>

#include <optional>

struct GivenRights {
  uid_t uid;       // the user who asked
  const char *by;  // "pkexec" or "sudo"
};

// PKEXEC_UID, else SUDO_UID, as a decimal uid; only when this run's real uid
// is root's, since anyone may set those variables. Nothing otherwise.
std::optional<GivenRights> RightsGivenForThisRun();

#endif
