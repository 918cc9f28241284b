// Each failure names its real cause: a file system mounted read-only, no
// free space or inode left, a value larger than the store holds; a store
// replaced or moved under a running process is followed; reading creates
// nothing.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "own_mount.h"
#include "registry.h"
#include "registry_change.h"
#include "registry_store.h"
#include "registry_view.h"
#include "store_helper.h"
#include "store_sqlite.h"
#include "store_value_bytes.h"
#include "temp_store.h"
#include "unprotected_hard_links.h"

namespace store_test {
namespace {

using test_support::ReadValue;
using test_support::StoredValue;
using test_support::ReadFileBytes;
using test_support::TempStore;

LONG SetText(const std::string &text) {
  return test_support::StoreValue(kKey, "server", REG_SZ, text + '\0');
}

std::string Stored() {
  const std::optional<StoredValue> value = ReadValue(kKey, "server");
  return value.has_value() ? value->bytes.substr(0, value->bytes.size() - 1) : "(none)";
}

std::string Reason() {
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  return problem.has_value() ? std::to_string(static_cast<int>(problem->reason)) : "(none)";
}

std::string ReasonText(winreg::StoreProblemReason reason) {
  return std::to_string(static_cast<int>(reason));
}

// The folder's entries in name order, for telling that nothing was left behind.
std::string Entries(const std::string &folder) {
  std::set<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return "(no folder)";
  while (const dirent *entry = readdir(dir)) names.insert(entry->d_name);
  closedir(dir);
  std::string entries;
  for (const std::string &name : names) {
    if (name != "." && name != "..") entries += name + " ";
  }
  return entries;
}

std::string Entries(const std::set<std::string> &names) {
  std::string entries;
  for (const std::string &name : names) entries += name + " ";
  return entries;
}

// The store, the writers' lock and the version the latest change replaced.
const std::set<std::string> kStoreLockAndKept = {"HKEY_LOCAL_MACHINE.sqlite3",
                                                 "HKEY_LOCAL_MACHINE.sqlite3.lock",
                                                 "HKEY_LOCAL_MACHINE.sqlite3.old"};

// Fills the file system under `folder` until it refuses another byte or inode.
void Fill(const std::string &folder, bool inodes) {
  for (int i = 0;; ++i) {
    const std::string name = folder + "/filler" + std::to_string(i);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string block(4096, 'x');
    bool full = false;
    while (!inodes && !full) full = write(fd, block.data(), block.size()) < 0;
    close(fd);
    if (full) return;
  }
}

// Runs `scenario` in a child process with mounts of its own, on a tmpfs
// mounted with `options` that holds WINREG_DIR; what it returned, or "" when
// this machine grants no mount namespace.
class OwnTmpfs {
 public:
  OwnTmpfs() {
    char pattern[] = "/tmp/winreg-mount-XXXXXX";
    if (mkdtemp(pattern) != nullptr) mount_point_ = pattern;
  }
  ~OwnTmpfs() {
    if (!mount_point_.empty()) rmdir(mount_point_.c_str());
  }
  OwnTmpfs(const OwnTmpfs &) = delete;
  OwnTmpfs &operator=(const OwnTmpfs &) = delete;

  std::string Run(const std::string &options,
                  const std::function<std::string(const std::string &mount)> &scenario) {
    if (mount_point_.empty()) return "";
    return test_support::InOwnMount(
        mount_point_,
        [&] {
          return mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        },
        [&] { return scenario(mount_point_); });
  }

 private:
  std::string mount_point_;
};

class StoreFailure : public testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root, to mount file systems";
  }
  // "" when mounts are not allowed here: the case is skipped, not passed.
  std::string Run(const std::string &options,
                  const std::function<std::string(const std::string &)> &scenario) {
    const std::string answer = tmpfs_.Run(options, scenario);
    if (answer.empty()) skipped_ = true;
    return answer;
  }

  OwnTmpfs tmpfs_;
  bool skipped_ = false;
};

#define SKIP_WITHOUT_MOUNTS()                                            \
  if (skipped_) GTEST_SKIP() << "this machine grants no mount namespace"

TEST_F(StoreFailure, ReadOnlyFileSystemIsToldAsSuchAndTheStoreStillReads) {
  const std::string answer = Run("size=1m", [](const std::string &mount) {
    const LONG first = SetText("one");
    const int remounted = ::mount("tmpfs", mount.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr);
    const LONG second = SetText("two");
    const std::string reason = Reason();
    return std::to_string(first) + " " + std::to_string(remounted) + " " + std::to_string(second) +
           " " + reason + " " + Stored();
  });
  SKIP_WITHOUT_MOUNTS();
  EXPECT_EQ(answer, "0 0 19 " + ReasonText(winreg::StoreProblemReason::kReadOnlyFileSystem) +
                        " one");
}

TEST_F(StoreFailure, ReadOnlyFileSystemWithoutAStoreYetIsToldAsSuch) {
  const std::string answer = Run("size=1m,ro", [](const std::string &) {
    const LONG result = SetText("one");
    const std::string reason = Reason();
    return std::to_string(result) + " " + reason + " " + Stored();
  });
  SKIP_WITHOUT_MOUNTS();
  EXPECT_EQ(answer, "19 " + ReasonText(winreg::StoreProblemReason::kReadOnlyFileSystem) +
                        " (none)");
}

struct FullCase {
  const char *test_name;
  const char *options;
  bool inodes;  // run out of inodes rather than of space
};

void PrintTo(const FullCase &test, std::ostream *out) { *out << test.test_name; }

class FullFileSystem : public StoreFailure, public testing::WithParamInterface<FullCase> {};

TEST_P(FullFileSystem, IsToldAsDiskFullAndLeavesTheStoreAndNothingElse) {
  const std::string answer = Run(GetParam().options, [](const std::string &mount) {
    const std::string folder = mount + "/store";
    const LONG first = SetText("one");
    const std::string before = ReadFileBytes(folder + "/HKEY_LOCAL_MACHINE.sqlite3");
    Fill(mount, GetParam().inodes);
    const LONG second = SetText("two");
    const std::string reason = Reason();
    const bool same = ReadFileBytes(folder + "/HKEY_LOCAL_MACHINE.sqlite3") == before;
    return std::to_string(first) + " " + std::to_string(second) + " " + reason + " " +
           Stored() + " " + (same ? "same" : "changed") + " " + Entries(folder);
  });
  SKIP_WITHOUT_MOUNTS();
  EXPECT_EQ(answer, "0 112 " + ReasonText(winreg::StoreProblemReason::kDiskFull) +
                        " one same " + Entries(kStoreLockAndKept));
}

INSTANTIATE_TEST_SUITE_P(Cases, FullFileSystem,
                         testing::Values(FullCase{"NoFreeSpace", "size=256k", false},
                                         FullCase{"NoFreeInode", "size=1m,nr_inodes=8", true}),
                         [](const testing::TestParamInfo<FullCase> &info) {
                           return std::string(info.param.test_name);
                         });

// Writers that wait for the lock hold no version of the store meanwhile: on
// a file system with room for a few copies of the store, 50 of them, each
// writing again right after its own write, never run out of space. (On a slow
// machine some may give up waiting, ERROR_BUSY: that is the wait's bound.)
TEST_F(StoreFailure, WaitingWritersKeepOnlyAFewCopiesOfTheStore) {
  constexpr int kWriters = 50;
  constexpr int kStoreMegabytes = 8;
  const std::string answer = Run("size=48m", [](const std::string &mount) {
    const LONG made = winreg::ApplyAsOneChange([] {
      LONG result = ERROR_SUCCESS;
      const std::string block(100 * 1024, 'v');
      for (int i = 0; i < kStoreMegabytes * 10 && result == ERROR_SUCCESS; ++i) {
        result = test_support::StoreValue(kKey, ("bulk-" + std::to_string(i)).c_str(),
                                          REG_BINARY, block);
      }
      return result;
    });
    struct statvfs empty;
    statvfs(mount.c_str(), &empty);
    std::atomic<int> failures{0};
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
      writers.emplace_back([&failures, &running, i] {
        const std::string writer = "w" + std::to_string(i);
        const std::string told = RunHelper({"write-many", kKey, writer, "2"}).err;
        const std::string full = std::to_string(ERROR_DISK_FULL);
        if (told.find(": " + full + ",") != std::string::npos ||
            told.find("shared: " + full + "\n") != std::string::npos) {
          ++failures;
        }
        --running;
      });
    }
    unsigned long most_used = 0;
    while (running > 0) {
      struct statvfs now;
      if (statvfs(mount.c_str(), &now) == 0) {
        most_used = std::max(most_used, (empty.f_bfree - now.f_bfree) * now.f_frsize);
      }
      usleep(200);
    }
    for (std::thread &writer : writers) writer.join();
    const unsigned long store_size = ReadFileBytes(mount + "/store/HKEY_LOCAL_MACHINE.sqlite3").size();
    return std::to_string(made) + " " + std::to_string(failures) + " " +
           std::to_string(most_used / store_size);
  });
  SKIP_WITHOUT_MOUNTS();
  RecordProperty("copies_beyond_the_store", answer);
  EXPECT_EQ(answer.substr(0, 4), "0 0 ") << "made, writers out of space, copies at the peak: "
                                         << answer;
}

// Fills the store with `megabytes` of values in one change.
LONG FillStore(int megabytes) {
  return winreg::ApplyAsOneChange([megabytes] {
    LONG result = ERROR_SUCCESS;
    const std::string block(100 * 1024, 'v');
    for (int i = 0; i < megabytes * 10 && result == ERROR_SUCCESS; ++i) {
      result =
          test_support::StoreValue(kKey, ("bulk-" + std::to_string(i)).c_str(), REG_BINARY, block);
    }
    return result;
  });
}

// A process of `nobody` that opens every new version of the store as it
// appears and never closes it; it tells over `told` each time it holds one.
pid_t HoldEveryVersion(const std::string &file, int told) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!test_support::BecomeNobody()) _exit(1);
  ino_t held = 0;
  for (;;) {
    struct stat info;
    if (stat(file.c_str(), &info) == 0 && info.st_ino != held &&
        open(file.c_str(), O_RDONLY | O_CLOEXEC) >= 0) {
      held = info.st_ino;
      if (write(told, "h", 1) != 1) _exit(1);
    }
    usleep(200);
  }
}

// As HoldEveryVersion, but each version is hard-linked into `shared` (which
// fs.protected_hardlinks=0 lets any user do): the links outlive the process.
pid_t LinkEveryVersion(const std::string &file, const std::string &shared, int told) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!test_support::BecomeNobody()) _exit(1);
  ino_t linked = 0;
  for (int n = 0;; usleep(200)) {
    struct stat info;
    if (stat(file.c_str(), &info) == 0 && info.st_ino != linked &&
        link(file.c_str(), (shared + "/v" + std::to_string(n)).c_str()) == 0) {
      linked = info.st_ino;
      ++n;
      if (write(told, "h", 1) != 1) _exit(1);
    }
  }
}

// Waits up to two seconds for the holder to say it holds the next version.
bool Held(int told) {
  struct pollfd ready = {told, POLLIN, 0};
  char byte;
  return poll(&ready, 1, 2000) == 1 && read(told, &byte, 1) == 1;
}

// What another user can do to root's writes on a small file system of the
// store's own, as `nobody`: each scenario returns root's results, one a write.
struct AttackCase {
  const char *test_name;
  const char *options;
  std::function<std::string(const std::string &mount)> scenario;
};

void PrintTo(const AttackCase &test, std::ostream *out) { *out << test.test_name; }

constexpr int kAttackStoreMegabytes = 8;
const std::string kCannotAttack = "cannot attack here: ";
constexpr int kAttackWrites = 10;

const AttackCase kAttacks[] = {
    // 8 MB store, 48 MB file system: every version held open used to keep its
    // blocks, and the 5th write found no space.
    {"HoldingEveryVersionOpen", "size=48m,mode=1777",
     [](const std::string &mount) {
       std::string results = std::to_string(FillStore(kAttackStoreMegabytes));
       int told[2];
       if (pipe(told) != 0) return std::string("no pipe");
       const pid_t holder = HoldEveryVersion(mount + "/store/HKEY_LOCAL_MACHINE.sqlite3", told[1]);
       for (int write = 0; write < kAttackWrites && Held(told[0]); ++write) {
         results += " " + std::to_string(SetText("change " + std::to_string(write)));
       }
       kill(holder, SIGKILL);
       waitpid(holder, nullptr, 0);
       return results;
     }},
    // The same with every version hard-linked into a folder anyone may write.
    {"LinkingEveryVersionIntoASharedFolder", "size=48m,mode=1777",
     [](const std::string &mount) {
       std::string results = std::to_string(FillStore(kAttackStoreMegabytes));
       const test_support::UnprotectedHardLinks unprotected;
       if (!unprotected.why_not().empty()) return kCannotAttack + unprotected.why_not();
       int told[2];
       if (pipe(told) != 0) return std::string("no pipe");
       const pid_t linker =
           LinkEveryVersion(mount + "/store/HKEY_LOCAL_MACHINE.sqlite3", mount, told[1]);
       for (int write = 0; write < kAttackWrites && Held(told[0]); ++write) {
         results += " " + std::to_string(SetText("change " + std::to_string(write)));
       }
       kill(linker, SIGKILL);
       waitpid(linker, nullptr, 0);
       return results;
     }},
};

class AttackAsNobody : public StoreFailure, public testing::WithParamInterface<AttackCase> {};

TEST_P(AttackAsNobody, FailsNoneOfRootsWrites) {
  const std::string answer = Run(GetParam().options, GetParam().scenario);
  SKIP_WITHOUT_MOUNTS();
  if (answer.rfind(kCannotAttack, 0) == 0) GTEST_SKIP() << answer;
  std::string every_write_succeeded = "0";
  for (int write = 0; write < kAttackWrites; ++write) every_write_succeeded += " 0";
  EXPECT_EQ(answer, every_write_succeeded) << "the store's making, then each write";
}

INSTANTIATE_TEST_SUITE_P(Table, AttackAsNobody, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<AttackCase> &info) {
                           return std::string(info.param.test_name);
                         });

// A store that lost most of its entries gives their space back: the write
// that finds most of its pages free publishes a compact copy.
TEST(StoreSpace, IsGivenBackWhenMostOfTheStoreWasDeleted) {
  TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\kept", "server", REG_SZ, std::string("x", 2)),
            ERROR_SUCCESS);
  ASSERT_EQ(FillStore(8), ERROR_SUCCESS);
  const size_t full = ReadFileBytes(store.file()).size();
  ASSERT_GT(full, 7U << 20);
  ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey.c_str()), ERROR_SUCCESS);
  EXPECT_LT(ReadFileBytes(store.file()).size(), 1U << 20) << "of " << full << " bytes";
  EXPECT_EQ(ReadValue("SOFTWARE\\kept", "server"), (StoredValue{REG_SZ, std::string("x", 2)}));
  EXPECT_EQ(IntegrityCheck(store.file()), "ok");
}

// Far more than the store takes in one value (and than SQLite holds) is refused as too
// large, and not a byte of it is read.
TEST(StoreValueSize, BeyondWhatTheStoreHoldsIsTooLarge) {
  TempStore store;
  ASSERT_EQ(SetText("one"), ERROR_SUCCESS);
  const std::string before = store.FileBytes();
  constexpr size_t kTooLarge = 1000000001;
  void *data = mmap(nullptr, kTooLarge, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                    -1, 0);
  ASSERT_NE(data, MAP_FAILED);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  // PROT_NONE: reading any of it would end the test with SIGSEGV.
  EXPECT_EQ(RegSetValueExA(key, "huge", 0, REG_BINARY, static_cast<const BYTE *>(data),
                           static_cast<DWORD>(kTooLarge)),
            ERROR_FILE_TOO_LARGE);
  RegCloseKey(key);
  munmap(data, kTooLarge);
  EXPECT_TRUE(store.FileBytes() == before);
  EXPECT_EQ(Stored(), "one");
}

HKEY OpenForQueryAndSet() {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                          &key),
            ERROR_SUCCESS);
  return key;
}

LONG QueryThrough(HKEY key, std::string *text) {
  char buffer[64] = "";
  DWORD size = sizeof buffer;
  const LONG result =
      RegQueryValueExA(key, "server", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size);
  *text = result == ERROR_SUCCESS ? std::string(buffer) : "";
  return result;
}

// An administrator puts a copy in the store's place (another file), or moves
// it away and back: a handle held all along follows, reads and writes.
TEST(StoreReplaced, UnderARunningProcessIsFollowedAtTheNextCall) {
  TempStore store;
  ASSERT_EQ(SetText("one"), ERROR_SUCCESS);
  HKEY key = OpenForQueryAndSet();
  std::string text;
  ASSERT_EQ(QueryThrough(key, &text), ERROR_SUCCESS);

  const std::string copy = store.file() + ".copy";
  std::ofstream(copy, std::ios::binary) << store.FileBytes();
  ASSERT_EQ(std::rename(copy.c_str(), store.file().c_str()), 0);
  EXPECT_EQ(QueryThrough(key, &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "one");
  const BYTE two[] = "two";
  EXPECT_EQ(RegSetValueExA(key, "server", 0, REG_SZ, two, sizeof two), ERROR_SUCCESS);
  const CallOutput other = CallInAnotherProcess("query", kKey, "server");
  EXPECT_EQ(other.read, test_support::Hex(std::string("two") + '\0'));

  const std::string away = store.folder() + "/../moved-away";
  ASSERT_EQ(std::rename(store.file().c_str(), away.c_str()), 0);
  EXPECT_EQ(QueryThrough(key, &text), ERROR_KEY_DELETED);  // the store now reads as empty
  ASSERT_EQ(std::rename(away.c_str(), store.file().c_str()), 0);
  EXPECT_EQ(QueryThrough(key, &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "two");
  RegCloseKey(key);
}

TEST(StoreReading, CreatesNothingWhereNoStoreExists) {
  TempStore store;
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  char name[256];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(ReadValue(kKey, "server"), std::nullopt);
  EXPECT_EQ(winreg::ApplyAsOneChange([] { return ReadValue(kKey, "server").has_value() ? 1 : 0; }),
            ERROR_SUCCESS);
  EXPECT_EQ(Entries(store.folder()), "(no folder)");
  EXPECT_EQ(CallInAnotherProcess("query", kKey, "server").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Entries(store.folder()), "(no folder)");
}

}  // namespace
}  // namespace store_test
