#include "scratch_store.h"

#include <ftw.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "registry.h"

namespace registry_fuzz {
namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// WINREG_DIR names `folder` from a buffer of this file's own: setenv(3)
// would keep a copy of every value it was ever given, one more per input.
void NameStoreFolder(const std::string &folder) {
  static char variable[PATH_MAX + sizeof "WINREG_DIR="];
  std::snprintf(variable, sizeof variable, "WINREG_DIR=%s", folder.c_str());
  putenv(variable);
}

std::string TempRoot() {
  const char *tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
}

}  // namespace

ScratchStore::ScratchStore() {
  const std::string pattern = TempRoot() + "/registry-fuzz-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::abort();
  }
  parent_ = name.data();
  NameStoreFolder(parent_ + "/store");
}

// The library keeps, until a later call, the store of the folder WINREG_DIR
// names, the reason of the latest call and the list of HKEY_LOCAL_MACHINE's
// subkeys of the latest walk. Calls on a folder that never exists, the same
// for every input, let it free this input's: an input then frees what it
// allocated, and libFuzzer's leak check stays on.
ScratchStore::~ScratchStore() {
  nftw(parent_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  NameStoreFolder(TempRoot() + "/registry-fuzz-no-store");
  char name[8];
  DWORD size = sizeof name;
  RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace registry_fuzz
