// Stores the registry refuses to use, each the way an administrator could
// meet it, for telling that every program names the real reason.
#ifndef TEST_SUPPORT_REFUSED_STORE_H
#define TEST_SUPPORT_REFUSED_STORE_H

#include <string>

#include "temp_store.h"

namespace test_support {

enum class StoreRefusal {
  kFolderIsALink,        // the folder is a symbolic link to the real one
  kFolderWritableByAll,  // the folder has mode 0777
  kFileOfAnotherUser,    // the store file belongs to nobody (needs root)
  kFolderIsAFile,        // WINREG_DIR names a plain file
  kDamagedFile,          // the store file holds text, not a database
};

// Makes `store` refusable as `refusal` says, over a store holding one value
// where there is a file to refuse; the path the reason must name.
std::string MakeRefused(StoreRefusal refusal, const TempStore &store);

}  // namespace test_support

#endif
