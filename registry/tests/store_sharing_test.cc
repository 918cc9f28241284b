// One store, several processes: what one stores, the others see, and writers
// that all store at once lose nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "folder_sync_failure.h"
#include "registry.h"
#include "registry_limits.h"
#include "registry_view.h"
#include "store_helper.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::Hex;
using test_support::ReadValue;
using test_support::StoredValue;
using test_support::TempStore;

constexpr int kWriters = 12;
constexpr int kValuesPerWriter = 40;
constexpr int kReaders = 2;
constexpr int kReadsPerReader = 300;

StoredValue Binary(const std::string &bytes) { return {REG_BINARY, bytes}; }

HKEY OpenForQuery(const std::string &path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  return key;
}

LONG StoreHere(const std::string &path, const std::string &name, const std::string &bytes) {
  return test_support::StoreValue(path, name.c_str(), REG_BINARY, bytes);
}

std::string QueryThrough(HKEY key, const char *name, LONG *result) {
  std::string bytes(16384, '\0');
  DWORD size = static_cast<DWORD>(bytes.size());
  *result =
      RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(bytes.data()), &size);
  bytes.resize(*result == ERROR_SUCCESS ? size : 0);
  return bytes;
}

TEST(StoreSharing, ParentReadsWhatAChildStored) {
  TempStore store;
  const CallOutput stored = CallInAnotherProcess("store", kKey, "server");
  ASSERT_EQ(stored.result, ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(kKey, "server"), Binary(ValueBytes("server")));
}

TEST(StoreSharing, ChildReadsWhatTheParentStored) {
  TempStore store;
  ASSERT_EQ(StoreHere(kKey, "server", ValueBytes("server")), ERROR_SUCCESS);
  const CallOutput read = CallInAnotherProcess("query", kKey, "server");
  EXPECT_EQ(read.result, ERROR_SUCCESS);
  EXPECT_EQ(read.read, Hex(ValueBytes("server")));
}

TEST(StoreSharing, HandleOpenedBeforeAnotherProcessChangedTheValueSeesTheNewValue) {
  TempStore store;
  ASSERT_EQ(StoreHere(kKey, "server", "old"), ERROR_SUCCESS);
  HKEY key = OpenForQuery(kKey);
  LONG result = ERROR_SUCCESS;
  ASSERT_EQ(QueryThrough(key, "server", &result), "old");

  ASSERT_EQ(CallInAnotherProcess("store", kKey, "server").result, ERROR_SUCCESS);
  EXPECT_EQ(QueryThrough(key, "server", &result), ValueBytes("server"));
  EXPECT_EQ(result, ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(StoreSharing, HandleToAKeyAnotherProcessDeletedReportsItDeleted) {
  TempStore store;
  ASSERT_EQ(StoreHere(kKey + "\\doomed", "server", "old"), ERROR_SUCCESS);
  HKEY key = OpenForQuery(kKey + "\\doomed");

  ASSERT_EQ(CallInAnotherProcess("delete-key", kKey, "doomed").result, ERROR_SUCCESS);
  LONG result = ERROR_SUCCESS;
  QueryThrough(key, "server", &result);
  EXPECT_EQ(result, ERROR_KEY_DELETED);
  RegCloseKey(key);
}

std::string WriterName(int writer) { return "w" + std::to_string(writer); }

// A version replaced and cut short while a call of a handle's opens it is no
// lasting state of the store: the call is made again on the version that has
// the store's name, and the handle goes on working.
TEST(StoreSharing, HandleWhoseStoreIsReplacedWhileItIsOpenedReadsTheNewVersion) {
  TempStore store;
  ASSERT_EQ(StoreHere(kKey, "server", ValueBytes("server")), ERROR_SUCCESS);
  std::optional<test_support::StoreReplacedWhileOpened> replaced;
  replaced.emplace();
  const CallOutput read = CallInAnotherProcess("query", kKey, "server");
  replaced.reset();
  EXPECT_EQ(read.result, ERROR_SUCCESS);
  EXPECT_EQ(read.read, Hex(ValueBytes("server")));
}

// Each change cuts short the version the change before it replaced: a reader
// of this process, through a handle it keeps, in the middle of a large value
// when that happens reads the value whole from the new version, never an
// error or zeros.
TEST(StoreSharing, ReaderOfALargeValueWhileVersionsAreCutShortReadsItWhole) {
  TempStore store;
  const std::string large(winreg::kMaxValueBytes - 1, 'L');
  ASSERT_EQ(StoreHere(kKey, "large", large), ERROR_SUCCESS);
  RunningHelper writer({"write-until-killed", kKey, "cut"});
  ASSERT_NE(writer.ReadLine(), "") << "the writer stored nothing";
  HKEY key = OpenForQuery(kKey);
  std::string bytes(large.size(), '\0');
  for (int read = 0; read < 20; ++read) {
    DWORD size = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(RegQueryValueExA(key, "large", nullptr, nullptr,
                               reinterpret_cast<BYTE *>(bytes.data()), &size),
              ERROR_SUCCESS)
        << "read " << read;
    ASSERT_EQ(size, large.size());
    ASSERT_TRUE(bytes == large) << "read " << read;
  }
  RegCloseKey(key);
  EXPECT_NE(writer.KillAndCollect(), "");
}

// All writers start on a store that does not exist yet, so they also race to
// create the file, its schema and the key.
TEST(StoreSharing, ManyWritersAtOnceLoseNothingAndSeeNoError) {
  TempStore store;
  std::vector<test_support::ProcessResult> runs(kWriters + kReaders);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters + kReaders; ++i) {
    const std::vector<std::string> args =
        i < kWriters ? std::vector<std::string>{"write-many", kKey, WriterName(i),
                                                std::to_string(kValuesPerWriter)}
                     : std::vector<std::string>{"read-many", kKey, "shared",
                                                std::to_string(kReadsPerReader)};
    threads.emplace_back([&runs, i, args] { runs[i] = RunHelper(args); });
  }
  for (std::thread &thread : threads) thread.join();

  for (int i = 0; i < kWriters + kReaders; ++i) {
    EXPECT_EQ(runs[i].exit_status, 0) << "process " << i << ": " << runs[i].err;
    EXPECT_EQ(runs[i].err, "") << "process " << i;
  }
  std::vector<std::string> last_values;
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesPerWriter; ++i) {
      const std::string name = WriterName(writer) + "-" + std::to_string(i);
      EXPECT_EQ(ReadValue(kKey, name.c_str()), Binary(ValueBytes(name))) << name;
    }
    last_values.push_back(
        SelfDescribingBytes(WriterName(writer) + "-" + std::to_string(kValuesPerWriter - 1)));
  }
  // The last write of all is some writer's last write.
  const std::optional<StoredValue> shared = ReadValue(kKey, "shared");
  ASSERT_TRUE(shared.has_value());
  EXPECT_NE(std::find(last_values.begin(), last_values.end(), shared->bytes), last_values.end())
      << "shared holds " << shared->bytes.substr(0, shared->bytes.find('\0'));
}

}  // namespace
}  // namespace store_test
