#include "given_rights.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// A uid that sudo or pkexec put in the environment: digits only.
std::optional<uid_t> UidIn(const char *variable) {
  const char *text = std::getenv(variable);
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  errno = 0;
  char *end = nullptr;
  const unsigned long long uid = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || uid >= static_cast<uid_t>(-1)) return std::nullopt;
  return static_cast<uid_t>(uid);
}

}  // namespace

std::optional<GivenRights> RightsGivenForThisRun() {
  if (getuid() != 0) return std::nullopt;
  if (const std::optional<uid_t> uid = UidIn("PKEXEC_UID")) return GivenRights{*uid, "pkexec"};
  if (const std::optional<uid_t> uid = UidIn("SUDO_UID")) return GivenRights{*uid, "sudo"};
  return std::nullopt;
}
