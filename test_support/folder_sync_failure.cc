#include "folder_sync_failure.h"

#include <stdlib.h>

namespace test_support {

PreloadedLibrary::PreloadedLibrary(const char *library) {
  const char *asan_options = getenv("ASAN_OPTIONS");
  std::string options = "verify_asan_link_order=0";
  if (asan_options != nullptr) {
    saved_asan_options_ = asan_options;
    options = *saved_asan_options_ + ":" + options;
  }
  // A sanitized program wants its runtime first; the preloaded library takes nothing from it.
  setenv("ASAN_OPTIONS", options.c_str(), 1);
  setenv("LD_PRELOAD", library, 1);
}

PreloadedLibrary::~PreloadedLibrary() {
  unsetenv("LD_PRELOAD");
  if (saved_asan_options_) {
    setenv("ASAN_OPTIONS", saved_asan_options_->c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

FolderSyncFailure::FolderSyncFailure() : PreloadedLibrary(FAILING_FOLDER_SYNC_LIBRARY) {}

StoreReplacedWhileOpened::StoreReplacedWhileOpened()
    : PreloadedLibrary(STORE_REPLACED_WHILE_OPENED_LIBRARY) {}

}  // namespace test_support
