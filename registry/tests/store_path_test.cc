// Every folder from / to the store is checked, as sshd's StrictModes does:
// a folder another user may write, anywhere on the way, is refused with the
// folder named, and what the store's names point at keeps every byte and its
// mode. Every user walks a key of the documented size. The reason told is
// always the latest call's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "process.h"
#include "registry.h"
#include "registry_change.h"
#include "registry_store.h"
#include "registry_view.h"
#include "store_helper.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::ReadFileBytes;
using test_support::StoreValue;
using test_support::TempStore;
using winreg::StoreProblemReason;

constexpr uid_t kNobody = 65534;

std::string ParentOf(const std::string &path) { return path.substr(0, path.rfind('/')); }

mode_t ModeOf(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

LONG SetServer(const std::string &text) {
  return StoreValue(kKey, "server", REG_SZ, text + std::string(1, '\0'));
}

// A process of `nobody` that runs `step` over and over until the test ends.
class Attacker {
 public:
  explicit Attacker(const std::function<void()> &step) {
    pid_ = fork();
    if (pid_ == 0) {
      if (!test_support::BecomeNobody()) _exit(1);
      for (;;) step();
    }
  }
  ~Attacker() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Attacker(const Attacker &) = delete;
  Attacker &operator=(const Attacker &) = delete;

 private:
  pid_t pid_ = -1;
};

// A folder on the way to the store that another user could use to move the
// store's folder away (and back) between root's writes.
struct OpenedWay {
  const char *test_name;
  StoreProblemReason reason;
  // Opens a way into the store `store`; the folder the refusal must name.
  std::function<std::string(const TempStore &store)> make;
};

void PrintTo(const OpenedWay &way, std::ostream *out) { *out << way.test_name; }

const OpenedWay kOpenedWays[] = {
    {"ParentAnyoneMayWrite", StoreProblemReason::kWritableByOthers,
     [](const TempStore &s) {
       EXPECT_EQ(chmod(ParentOf(s.folder()).c_str(), 0777), 0);
       return ParentOf(s.folder());
     }},
    {"ParentOfAnotherUser", StoreProblemReason::kOtherOwner,
     [](const TempStore &s) {
       EXPECT_EQ(chown(ParentOf(s.folder()).c_str(), kNobody, kNobody), 0);
       return ParentOf(s.folder());
     }},
    // Not sticky: the user may rename the folders below it.
    {"GrandparentItsGroupMayWrite", StoreProblemReason::kWritableByOthers,
     [](const TempStore &s) {
       const std::string parent = ParentOf(s.folder());
       const std::string inner = parent + "/inner";
       EXPECT_EQ(mkdir(inner.c_str(), 0755), 0);
       EXPECT_EQ(std::rename(s.folder().c_str(), (inner + "/store").c_str()), 0);
       setenv("WINREG_DIR", (inner + "/store").c_str(), 1);
       EXPECT_EQ(chmod(parent.c_str(), 0775), 0);
       return parent;
     }},
};

class OpenedWayToTheStore : public testing::TestWithParam<OpenedWay> {
 protected:
  void SetUp() override {
    if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root, to hand folders to nobody";
    ASSERT_EQ(SetServer("before"), ERROR_SUCCESS);
    refused_path_ = GetParam().make(store_);
    file_ = winreg::StoreFilePath();
    bytes_ = ReadFileBytes(file_);
    mode_ = ModeOf(file_);
  }

  TempStore store_;
  std::string refused_path_;
  std::string file_;
  std::string bytes_;
  mode_t mode_ = 0;
};

TEST_P(OpenedWayToTheStore, IsRefusedWithTheFolderNamedAndTheStoreKeepsItsBytes) {
  EXPECT_EQ(SetServer("after"), ERROR_ACCESS_DENIED);
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->path, refused_path_);
  EXPECT_EQ(problem->reason, GetParam().reason);
  EXPECT_EQ(CallInAnotherProcess("query", kKey, "server").result, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(ReadFileBytes(file_) == bytes_) << "the store changed";
  EXPECT_EQ(ModeOf(file_), mode_);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenedWayToTheStore, testing::ValuesIn(kOpenedWays),
                         [](const testing::TestParamInfo<OpenedWay> &info) {
                           return std::string(info.param.test_name);
                         });

// The user who owns the folder above the store moves the store's folder away
// and back while root writes: every write is refused, none is lost unseen,
// and the store keeps its bytes.
TEST(StoreFolderMovedAwayAndBack, EveryWriteIsRefusedAndTheStoreKeepsItsBytes) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root, to race as nobody";
  TempStore store;
  ASSERT_EQ(SetServer("before"), ERROR_SUCCESS);
  const std::string bytes = ReadFileBytes(store.file());
  const mode_t mode = ModeOf(store.file());
  const std::string parent = ParentOf(store.folder());
  ASSERT_EQ(chown(parent.c_str(), kNobody, kNobody), 0);
  const std::string away = parent + "/away";
  int accepted = 0;
  {
    Attacker attacker([&] {
      std::rename(store.folder().c_str(), away.c_str());
      std::rename(away.c_str(), store.folder().c_str());
    });
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (SetServer("after") == ERROR_SUCCESS) ++accepted;
    }
  }
  EXPECT_EQ(accepted, 0);
  std::rename(away.c_str(), store.folder().c_str());  // where the race left it
  EXPECT_TRUE(ReadFileBytes(store.file()) == bytes) << "the store changed";
  EXPECT_EQ(ModeOf(store.file()), mode);
}

// /tmp's kind of folder: anyone may make entries in it, no one may move
// another's. The store below a folder of root's in it is used.
TEST(StickyFolderOnTheWay, IsUsedWhenTheFolderBelowItIsRoots) {
  TempStore store;
  const std::string sticky = store.Beside("shared");
  ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string own = sticky + "/own";
  ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
  setenv("WINREG_DIR", (own + "/store").c_str(), 1);
  EXPECT_EQ(SetServer("in a sticky folder"), ERROR_SUCCESS);
  EXPECT_EQ(CallInAnotherProcess("query", kKey, "server").result, ERROR_SUCCESS);
}

// A link in such a folder is refused whoever owns it, root too: with
// fs.protected_hardlinks=0 any user can hard-link one of root's links (as
// /var/run) into it, and its owner then tells nothing of who put it there.
TEST(StickyFolderOnTheWay, ALinkInItIsRefusedWhoeverOwnsIt) {
  TempStore store;
  const std::string sticky = store.Beside("shared");
  ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string elsewhere = store.Beside("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  const std::string link = sticky + "/d";
  ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
  setenv("WINREG_DIR", (link + "/store").c_str(), 1);

  EXPECT_EQ(SetServer("below the link"), ERROR_ACCESS_DENIED);
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->path, link);
  EXPECT_EQ(problem->reason, StoreProblemReason::kSymbolicLink);
  EXPECT_NE(access((elsewhere + "/store").c_str(), F_OK), 0) << "the store was made through it";
}

// A user swaps the folder root is about to make for a link to a root-only
// file, over and over: root refuses the link and never changes the file.
TEST(FolderSwapWhileRootMakesIt, NeverChangesTheFileTheLinkLeadsTo) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root, to race as nobody";
  TempStore store;
  const std::string sticky = store.Beside("shared");
  ASSERT_EQ(mkdir(sticky.c_str(), 0755), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string victim = store.Beside("root-only");
  test_support::WriteFileBytes(victim, "secret");
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  const std::string folder = sticky + "/store";
  setenv("WINREG_DIR", folder.c_str(), 1);
  int refused = 0;
  {
    Attacker attacker([&] {
      symlink(victim.c_str(), folder.c_str());
      unlink(folder.c_str());
    });
    for (int attempt = 0; attempt < 200; ++attempt) {
      const LONG result = SetServer("swapped");
      if (result == ERROR_SUCCESS) {
        ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
      } else {
        // A link, or the file it led to, or nothing, as the race went: refused.
        const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
        if (problem.has_value()) {
          EXPECT_EQ(problem->path, folder);
        }
        ++refused;
      }
    }
  }
  EXPECT_EQ(ReadFileBytes(victim), "secret");
  EXPECT_EQ(ModeOf(victim) & 07777, 0600U);
  RecordProperty("refused", refused);
}

// The reason belongs to the call that failed: a later refusal that has
// nothing to do with the store tells none.
TEST(ProblemRecord, TellsOnlyOfTheLatestCall) {
  TempStore store;
  ASSERT_EQ(SetServer("sound"), ERROR_SUCCESS);
  const std::string elsewhere = store.folder() + "-linked";
  ASSERT_EQ(symlink(store.folder().c_str(), elsewhere.c_str()), 0);
  setenv("WINREG_DIR", elsewhere.c_str(), 1);
  EXPECT_EQ(SetServer("through a link"), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(winreg::LastStoreProblem().has_value());
  EXPECT_EQ(winreg::LastStoreProblem()->reason, StoreProblemReason::kSymbolicLink);

  setenv("WINREG_DIR", store.folder().c_str(), 1);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_ACCESS_DENIED);  // a hive stays
  EXPECT_FALSE(winreg::LastStoreProblem().has_value());
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\missing", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(winreg::LastStoreProblem().has_value());
  unlink(elsewhere.c_str());
}

// A store that became unusable under an open handle: every later call on the
// handle tells why, not only the first.
TEST(ProblemRecord, TellsTheStoresReasonAtEveryCallOnIt) {
  TempStore store;
  ASSERT_EQ(SetServer("sound"), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // Another file in the store's place, in a folder anyone may now write.
  const std::string copy = store.file() + ".copy";
  ASSERT_EQ(std::system(("cp '" + store.file() + "' '" + copy + "'").c_str()), 0);
  ASSERT_EQ(std::rename(copy.c_str(), store.file().c_str()), 0);
  ASSERT_EQ(chmod(store.folder().c_str(), 0777), 0);
  for (int call = 0; call < 2; ++call) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "server", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);
    const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
    ASSERT_TRUE(problem.has_value()) << "call " << call;
    EXPECT_EQ(problem->reason, StoreProblemReason::kWritableByOthers) << "call " << call;
    EXPECT_EQ(problem->path, store.folder()) << "call " << call;
  }
  RegCloseKey(key);
}

// The documented size: 100,000 values in one key, 100,000 subkeys in another.
constexpr int kDocumentedEntries = 100000;

TEST(LargeKey, EveryUserWalksItsValuesAndSubkeys) {
  TempStore store;
  const std::string values = kKey + "\\values";
  const std::string subkeys = kKey + "\\subkeys";
  ASSERT_EQ(winreg::ApplyAsOneChange([&] {
              HKEY key = nullptr;
              LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, values.c_str(), 0, nullptr, 0,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
              for (int i = 0; i < kDocumentedEntries && result == ERROR_SUCCESS; ++i) {
                const std::string name = "v" + std::to_string(i);
                result = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                        reinterpret_cast<const BYTE *>("x"), 2);
              }
              RegCloseKey(key);
              if (result != ERROR_SUCCESS) return result;
              result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkeys.c_str(), 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr);
              for (int i = 0; i < kDocumentedEntries && result == ERROR_SUCCESS; ++i) {
                HKEY child = nullptr;
                const std::string name = "k" + std::to_string(i);
                result = RegCreateKeyExA(key, name.c_str(), 0, nullptr, 0, KEY_READ, nullptr,
                                         &child, nullptr);
                RegCloseKey(child);
              }
              RegCloseKey(key);
              return result;
            }),
            ERROR_SUCCESS);
  const std::string all = std::to_string(kDocumentedEntries);
  for (const bool as_nobody : {false, true}) {
    if (as_nobody && !test_support::CanDropPrivileges()) continue;
    const CallOutput walked_values = CallInAnotherProcess("walk-values", values, "", as_nobody);
    EXPECT_EQ(walked_values.result, ERROR_SUCCESS) << walked_values.read;
    EXPECT_EQ(walked_values.read, all);
    const CallOutput walked_keys = CallInAnotherProcess("walk-keys", subkeys, "", as_nobody);
    EXPECT_EQ(walked_keys.result, ERROR_SUCCESS) << walked_keys.read;
    EXPECT_EQ(walked_keys.read, all);
  }
}

}  // namespace
}  // namespace store_test
