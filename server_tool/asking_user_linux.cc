#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "asking_user.h"
#include "given_rights.h"

namespace {

// As root for someone else: root asking for itself is no one else.
std::optional<uid_t> AskingUid() {
  const std::optional<GivenRights> given = RightsGivenForThisRun();
  if (!given || given->uid == 0 || geteuid() != 0) return std::nullopt;
  return given->uid;
}

}  // namespace

bool RunsForAnotherUser() { return AskingUid().has_value(); }

bool BecomeTheAskingUser(std::string *failure) {
  const std::optional<uid_t> uid = AskingUid();
  if (!uid) return true;
  const passwd *user = getpwuid(*uid);
  if (user == nullptr) {
    *failure = "o usuário " + std::to_string(*uid) + ", que pediu a janela, não existe";
    return false;
  }
  const std::string name = user->pw_name, home = user->pw_dir;
  const gid_t gid = user->pw_gid;
  if (initgroups(name.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(*uid) != 0) {
    *failure = "não foi possível passar ao usuário " + name + " (" + std::strerror(errno) + ")";
    return false;
  }
  // Gone for good: neither id may come back to root.
  if (getuid() != *uid || geteuid() != *uid || setuid(0) == 0 || setegid(0) == 0) {
    *failure = "os direitos do root não puderam ser deixados";
    return false;
  }
  // The user's own home and names: the toolkit reads its settings from there.
  setenv("HOME", home.c_str(), 1);
  setenv("USER", name.c_str(), 1);
  setenv("LOGNAME", name.c_str(), 1);
  return true;
}
