// The machine-wide store: every user reads it, only root changes it, and an
// attempt to change it without the right leaves every byte as it was.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "process.h"
#include "registry.h"
#include "registry_view.h"
#include "store_helper.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::Hex;
using test_support::TempStore;


struct UnprivilegedCall {
  const char *test_name;
  const char *call;  // a store_writer call
  const char *key;   // below kKey
  const char *name;
  LONG on_store;        // result when the store holds kKey with "server" and "child"
  std::string read;     // what the call read from that store
  LONG without_folder;  // result when there is no store folder yet
};

void PrintTo(const UnprivilegedCall &call, std::ostream *out) { *out << call.test_name; }

const std::string kServerBytesHex = Hex(ValueBytes("server"));

const UnprivilegedCall kCalls[] = {
    {"OpenForReading", "open-read", "", "", ERROR_SUCCESS, "", ERROR_FILE_NOT_FOUND},
    {"QueryValue", "query", "", "server", ERROR_SUCCESS, kServerBytesHex, ERROR_FILE_NOT_FOUND},
    {"EnumerateValues", "enum-values", "", "", ERROR_SUCCESS, "server", ERROR_FILE_NOT_FOUND},
    {"EnumerateSubkeys", "enum-keys", "", "", ERROR_SUCCESS, "child", ERROR_FILE_NOT_FOUND},
    {"CreateExistingForReading", "create-read", "", "", ERROR_SUCCESS, "opened",
     ERROR_ACCESS_DENIED},
    {"CreateNewForReading", "create-read", "\\new", "", ERROR_ACCESS_DENIED, "",
     ERROR_ACCESS_DENIED},
    {"CreateForWriting", "create-write", "", "", ERROR_ACCESS_DENIED, "", ERROR_ACCESS_DENIED},
    {"OpenForSettingValues", "open-set", "", "", ERROR_ACCESS_DENIED, "", ERROR_ACCESS_DENIED},
    {"CreateAndSet", "store", "", "server", ERROR_ACCESS_DENIED, "", ERROR_ACCESS_DENIED},
    {"CreateAndSetAsOneChange", "store-as-one-change", "", "server", ERROR_ACCESS_DENIED, "",
     ERROR_ACCESS_DENIED},
    {"SetThroughReadHandle", "set-through-read-handle", "", "server", ERROR_ACCESS_DENIED, "",
     ERROR_FILE_NOT_FOUND},
    {"SetInTheRoot", "set-in-root", "", "server", ERROR_ACCESS_DENIED, "", ERROR_ACCESS_DENIED},
    {"DeleteValue", "delete-value", "", "server", ERROR_ACCESS_DENIED, "", ERROR_FILE_NOT_FOUND},
    {"DeleteKey", "delete-key", "", "child", ERROR_ACCESS_DENIED, "", ERROR_ACCESS_DENIED},
};

std::set<std::string> FolderEntries(const std::string &folder) {
  std::set<std::string> entries;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return entries;
  while (const dirent *entry = readdir(dir)) entries.insert(entry->d_name);
  closedir(dir);
  return entries;
}

bool Exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

mode_t PermissionsOf(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void StoreAsRoot(const std::string &path, const char *name, const std::string &bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (name != nullptr) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE *>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

class UnprivilegedUser : public testing::TestWithParam<UnprivilegedCall> {
 protected:
  void SetUp() override {
    if (!test_support::CanDropPrivileges()) {
      GTEST_SKIP() << "needs root, to run the call as the user nobody";
    }
  }

  CallOutput CallAsNobody() const {
    const UnprivilegedCall &call = GetParam();
    return CallInAnotherProcess(call.call, kKey + call.key, call.name, /*as_nobody=*/true);
  }
};

TEST_P(UnprivilegedUser, ReadsButCannotChangeTheStore) {
  TempStore store;
  StoreAsRoot(kKey, "server", ValueBytes("server"));
  StoreAsRoot(kKey + "\\child", nullptr, "");
  const std::string bytes = store.FileBytes();
  const std::set<std::string> entries = FolderEntries(store.folder());

  const CallOutput output = CallAsNobody();
  EXPECT_EQ(output.result, GetParam().on_store);
  EXPECT_EQ(output.read, GetParam().read);
  EXPECT_TRUE(store.FileBytes() == bytes) << "the store file changed";
  EXPECT_EQ(FolderEntries(store.folder()), entries);
}

// The folder's parent belongs to root: nobody finds nothing and creates nothing.
TEST_P(UnprivilegedUser, FindsNothingAndCreatesNothingWhereNoStoreExistsYet) {
  TempStore store;
  const CallOutput output = CallAsNobody();
  EXPECT_EQ(output.result, GetParam().without_folder);
  EXPECT_EQ(output.read, "");
  EXPECT_FALSE(Exists(store.folder()));
}

INSTANTIATE_TEST_SUITE_P(StoreCalls, UnprivilegedUser, testing::ValuesIn(kCalls),
                         [](const testing::TestParamInfo<UnprivilegedCall> &info) {
                           return std::string(info.param.test_name);
                         });

// Readers need the folders and the file readable whatever the umask of the
// process that happened to create them.
TEST(StoreRights, FoldersAndFileTheStandInCreatesAreReadableByEveryone) {
  TempStore store;
  const std::string top = store.folder();
  const std::string folder = top + "/machine/settings";
  setenv("WINREG_DIR", folder.c_str(), 1);
  const mode_t old_umask = umask(077);
  StoreAsRoot(kKey, "server", ValueBytes("server"));
  umask(old_umask);

  EXPECT_EQ(PermissionsOf(top), 0755U);
  EXPECT_EQ(PermissionsOf(top + "/machine"), 0755U);
  EXPECT_EQ(PermissionsOf(folder), 0755U);
  EXPECT_EQ(PermissionsOf(folder + "/HKEY_LOCAL_MACHINE.sqlite3"), 0644U);
  if (test_support::CanDropPrivileges()) {
    const CallOutput read = CallInAnotherProcess("query", kKey, "server", /*as_nobody=*/true);
    EXPECT_EQ(read.result, ERROR_SUCCESS);
    EXPECT_EQ(read.read, kServerBytesHex);
  }
}

// WINREG_DIR may be relative to the working folder, its first folder one letter long.
TEST(StoreRights, FoldersOfARelativeStorePathAreMadeToo) {
  TempStore store;
  char *old_cwd = getcwd(nullptr, 0);
  const std::string top = store.folder().substr(0, store.folder().rfind('/'));
  ASSERT_EQ(chdir(top.c_str()), 0);
  setenv("WINREG_DIR", "m/settings", 1);
  StoreAsRoot(kKey, "server", ValueBytes("server"));
  EXPECT_TRUE(Exists(top + "/m/settings/HKEY_LOCAL_MACHINE.sqlite3"));
  EXPECT_EQ(chdir(old_cwd), 0);
  std::free(old_cwd);
}

}  // namespace
}  // namespace store_test
