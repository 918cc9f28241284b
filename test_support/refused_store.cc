#include "refused_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "registry_view.h"

namespace test_support {
namespace {

void Require(bool done, const char *what) {
  if (!done) throw std::runtime_error(what);
}

void StoreOneValue() {
  Require(StoreValue("SOFTWARE\\other", "v", REG_SZ, std::string("x", 2)) == ERROR_SUCCESS,
          "cannot seed the store");
}

}  // namespace

std::string MakeRefused(StoreRefusal refusal, const TempStore &store) {
  switch (refusal) {
    case StoreRefusal::kFolderIsALink: {
      const std::string real = store.folder() + ".real";
      Require(mkdir(real.c_str(), 0755) == 0, "mkdir failed");
      Require(symlink(real.c_str(), store.folder().c_str()) == 0, "symlink failed");
      return store.folder();
    }
    case StoreRefusal::kFolderWritableByAll:
      StoreOneValue();
      Require(chmod(store.folder().c_str(), 0777) == 0, "chmod failed");
      return store.folder();
    case StoreRefusal::kFileOfAnotherUser:
      StoreOneValue();
      Require(chown(store.file().c_str(), 65534, 65534) == 0, "chown failed");
      return store.file();
    case StoreRefusal::kFolderIsAFile:
      WriteFileBytes(store.folder(), "not a folder");
      return store.folder();
    case StoreRefusal::kDamagedFile:
      Require(mkdir(store.folder().c_str(), 0755) == 0, "mkdir failed");
      WriteFileBytes(store.file(), "server=localhost\n");
      return store.file();
  }
  return "";
}

}  // namespace test_support
