// A change is made once any reader can see it: when the folder's sync fails
// after the rename, the change is still reported as made, with the reason
// saying that it may not survive a power cut; an interrupted sync is tried
// again. This program's own fsync() stands in for a failing disk.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "registry.h"
#include "registry_store.h"
#include "registry_view.h"
#include "store_helper.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace {

int folder_syncs_to_fail = 0;  // how many fsync() calls on a folder fail from now on
int folder_sync_error = EIO;   // and with what
int folder_syncs_failed = 0;

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  struct stat info;
  if (folder_syncs_to_fail > 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    --folder_syncs_to_fail;
    ++folder_syncs_failed;
    errno = folder_sync_error;
    return -1;
  }
  return real(fd);
}

namespace store_test {
namespace {

using test_support::TempStore;

struct FailingSync {
  const char *test_name;
  int failures;  // folder syncs that fail in a row
  int error;     // their errno
  bool durable;  // whether the change is known to be on disk in the end
};

void PrintTo(const FailingSync &test, std::ostream *out) { *out << test.test_name; }

class FolderSyncAfterTheRename : public testing::TestWithParam<FailingSync> {};

TEST_P(FolderSyncAfterTheRename, IsRetriedAndTheChangeIsReportedAsMade) {
  TempStore store;
  ASSERT_EQ(test_support::StoreValue(kKey, "server", REG_SZ, std::string("one", 4)), ERROR_SUCCESS);
  // The version the change before this one replaces, kept whole by it: cut
  // short only once this change is durable, since after a power cut the
  // store's name may still lead to it.
  const int replaced = open(store.file().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(replaced, 0);
  struct stat before;
  ASSERT_EQ(fstat(replaced, &before), 0);
  ASSERT_EQ(test_support::StoreValue(kKey, "server", REG_SZ, std::string("two", 4)), ERROR_SUCCESS);
  struct stat kept;
  ASSERT_EQ(fstat(replaced, &kept), 0);
  EXPECT_EQ(kept.st_size, before.st_size) << "the version the latest change replaced";
  folder_syncs_failed = 0;
  folder_syncs_to_fail = GetParam().failures;
  folder_sync_error = GetParam().error;
  const LONG result = test_support::StoreValue(kKey, "server", REG_SZ, std::string("three", 6));
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  folder_syncs_to_fail = 0;

  struct stat after;
  ASSERT_EQ(fstat(replaced, &after), 0);
  close(replaced);
  EXPECT_EQ(after.st_size, GetParam().durable ? 0 : before.st_size) << "the replaced version";
  EXPECT_EQ(result, ERROR_SUCCESS);
  EXPECT_GE(folder_syncs_failed, 1);
  if (GetParam().durable) {
    EXPECT_FALSE(problem.has_value());
  } else {
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->reason, winreg::StoreProblemReason::kNotDurable);
    EXPECT_EQ(problem->path, store.file());
  }
  EXPECT_EQ(CallInAnotherProcess("query", kKey, "server").read,
            test_support::Hex(std::string("three", 6)));
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderSyncAfterTheRename,
                         testing::Values(FailingSync{"InterruptedOnce", 1, EINTR, true},
                                         FailingSync{"InterruptedAlways", 1000, EINTR, false},
                                         FailingSync{"WriteBackFailedOnce", 1, EIO, false},
                                         FailingSync{"NoSpace", 1000, ENOSPC, false}),
                         [](const testing::TestParamInfo<FailingSync> &info) {
                           return std::string(info.param.test_name);
                         });

}  // namespace
}  // namespace store_test
