// Faults made in every program started while one of these lives, through a
// preloaded library.
#ifndef TEST_SUPPORT_FOLDER_SYNC_FAILURE_H
#define TEST_SUPPORT_FOLDER_SYNC_FAILURE_H

#include <optional>
#include <string>

namespace test_support {

class PreloadedLibrary {
 public:
  explicit PreloadedLibrary(const char *library);
  ~PreloadedLibrary();
  PreloadedLibrary(const PreloadedLibrary &) = delete;
  PreloadedLibrary &operator=(const PreloadedLibrary &) = delete;

 private:
  std::optional<std::string> saved_asan_options_;
};

// Each fsync() of a folder fails (FAILING_FOLDER_SYNC_LIBRARY).
class FolderSyncFailure : public PreloadedLibrary {
 public:
  FolderSyncFailure();
};

// The version of the store a program opens for its first call on a key it
// opened is replaced, and cut short, while it is being opened
// (STORE_REPLACED_WHILE_OPENED_LIBRARY).
class StoreReplacedWhileOpened : public PreloadedLibrary {
 public:
  StoreReplacedWhileOpened();
};

}  // namespace test_support

#endif
