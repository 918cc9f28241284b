// A writer uses a store only when its folder and its file belong to root (or
// to the user writing), nobody else may write them, and neither is a
// symbolic link: otherwise every call is refused, the reason is told, and
// what the store's name points at keeps every byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "process.h"
#include "registry.h"
#include "registry_store.h"
#include "store_helper.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::ReadFileBytes;
using test_support::TempStore;
using winreg::StoreProblemReason;

constexpr uid_t kNobody = 65534;

// Where a store's name leads, once the case has made it untrustworthy.
struct Target {
  std::string file;         // the file whose bytes must stay
  std::string problem_path;  // what the refusal names
};

struct Untrusted {
  const char *test_name;
  StoreProblemReason reason;
  // Turns the sound store in `store` into the case; what must stay as it is.
  std::function<Target(const TempStore &store)> make;
};

void PrintTo(const Untrusted &test, std::ostream *out) { *out << test.test_name; }

// A second, real store beside the first, for names to point at.
std::string ElsewhereOf(const TempStore &store) { return store.folder() + "-elsewhere"; }

Target SymlinkedFolder(const TempStore &store) {
  const std::string elsewhere = ElsewhereOf(store);
  EXPECT_EQ(std::rename(store.folder().c_str(), elsewhere.c_str()), 0);
  EXPECT_EQ(symlink(elsewhere.c_str(), store.folder().c_str()), 0);
  return {elsewhere + "/HKEY_LOCAL_MACHINE.sqlite3", store.folder()};
}

Target SymlinkedFile(const TempStore &store) {
  const std::string elsewhere = store.folder() + "/elsewhere.sqlite3";
  EXPECT_EQ(std::rename(store.file().c_str(), elsewhere.c_str()), 0);
  EXPECT_EQ(symlink(elsewhere.c_str(), store.file().c_str()), 0);
  return {elsewhere, store.file()};
}

Target Chmod(const std::string &path, mode_t mode, const TempStore &store) {
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return {store.file(), path};
}

Target Chown(const std::string &path, const TempStore &store) {
  EXPECT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
  return {store.file(), path};
}

const Untrusted kUntrusted[] = {
    {"FolderIsASymbolicLink", StoreProblemReason::kSymbolicLink, SymlinkedFolder},
    {"FileIsASymbolicLink", StoreProblemReason::kSymbolicLink, SymlinkedFile},
    {"FolderAnyoneMayWrite", StoreProblemReason::kWritableByOthers,
     [](const TempStore &s) { return Chmod(s.folder(), 0777, s); }},
    {"FolderItsGroupMayWrite", StoreProblemReason::kWritableByOthers,
     [](const TempStore &s) { return Chmod(s.folder(), 0775, s); }},
    {"FileAnyoneMayWrite", StoreProblemReason::kWritableByOthers,
     [](const TempStore &s) { return Chmod(s.file(), 0666, s); }},
    {"FolderOfAnotherUser", StoreProblemReason::kOtherOwner,
     [](const TempStore &s) { return Chown(s.folder(), s); }},
    {"FileOfAnotherUser", StoreProblemReason::kOtherOwner,
     [](const TempStore &s) { return Chown(s.file(), s); }},
};

class UntrustedStore : public testing::TestWithParam<Untrusted> {
 protected:
  void SetUp() override {
    if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root, to hand files to nobody";
    ASSERT_EQ(CallInAnotherProcess("store", kKey, "server").result, ERROR_SUCCESS);
    target_ = GetParam().make(store_);
    bytes_ = ReadFileBytes(target_.file);
    ASSERT_FALSE(bytes_.empty());
  }
  void TearDown() override {
    std::string command = "rm -rf '" + ElsewhereOf(store_) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  void ExpectRefusedAndNamed(LONG result, const char *call) {
    EXPECT_EQ(result, ERROR_ACCESS_DENIED) << call;
    const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
    ASSERT_TRUE(problem.has_value()) << call;
    EXPECT_EQ(problem->path, target_.problem_path) << call;
    EXPECT_EQ(problem->reason, GetParam().reason) << call;
    EXPECT_TRUE(ReadFileBytes(target_.file) == bytes_) << "the target changed after " << call;
  }

  TempStore store_;
  Target target_;
  std::string bytes_;
};

TEST_P(UntrustedStore, RootIsRefusedEveryCallAndTheTargetStaysAsItWas) {
  const std::string bytes = ValueBytes("server");
  ExpectRefusedAndNamed(RegSetValueExA(HKEY_LOCAL_MACHINE, "server", 0, REG_BINARY,
                                       reinterpret_cast<const BYTE *>(bytes.data()),
                                       static_cast<DWORD>(bytes.size())),
                        "RegSetValueExA");
  HKEY key = nullptr;
  ExpectRefusedAndNamed(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key),
                        "RegOpenKeyExA");
  ExpectRefusedAndNamed(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey.c_str()), "RegDeleteKeyA");
  EXPECT_EQ(CallInAnotherProcess("store", kKey, "server").result, ERROR_ACCESS_DENIED);
  EXPECT_EQ(CallInAnotherProcess("query", kKey, "server").result, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(ReadFileBytes(target_.file) == bytes_) << "the target changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, UntrustedStore, testing::ValuesIn(kUntrusted),
                         [](const testing::TestParamInfo<Untrusted> &info) {
                           return std::string(info.param.test_name);
                         });

// The store of a user who writes a store of their own, in a folder of their own.
TEST(OwnStore, IsUsedByItsOwner) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root, to become nobody";
  TempStore store;
  ASSERT_EQ(mkdir(store.folder().c_str(), 0755), 0);
  ASSERT_EQ(chown(store.folder().c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(CallInAnotherProcess("store", kKey, "server", /*as_nobody=*/true).result,
            ERROR_SUCCESS);
  const CallOutput read = CallInAnotherProcess("query", kKey, "server", /*as_nobody=*/true);
  EXPECT_EQ(read.result, ERROR_SUCCESS);
  struct stat info;
  ASSERT_EQ(stat(store.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  // Root does not use it: it belongs to someone else.
  EXPECT_EQ(CallInAnotherProcess("query", kKey, "server").result, ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace store_test
