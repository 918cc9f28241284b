// Makes every program started while it lives fail each fsync() of a folder,
// through a preloaded library (FAILING_FOLDER_SYNC_LIBRARY).
#ifndef TEST_SUPPORT_FOLDER_SYNC_FAILURE_H
#define TEST_SUPPORT_FOLDER_SYNC_FAILURE_H

#include <optional>
#include <string>

namespace test_support {

class FolderSyncFailure {
 public:
  FolderSyncFailure();
  ~FolderSyncFailure();
  FolderSyncFailure(const FolderSyncFailure &) = delete;
  FolderSyncFailure &operator=(const FolderSyncFailure &) = delete;

 private:
  std::optional<std::string> saved_asan_options_;
};

}  // namespace test_support

#endif
