// Another user who holds every file of the store it can open, locked and
// inside a read transaction, for as long as it likes, delays no root write
// and no root read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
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
using test_support::ReadValue;
using test_support::StoredValue;
using test_support::TempStore;

constexpr int kRounds = 25;

LONG StoreText(const std::string &text) {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExA(key, "server", 0, REG_BINARY, reinterpret_cast<const BYTE *>(text.data()),
                          static_cast<DWORD>(text.size()));
  RegCloseKey(key);
  return result;
}

ino_t InodeOf(const std::string &file) {
  struct stat info;
  return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Reads what the holder says until it holds the store file that now has the name.
bool WaitUntilHolding(RunningHelper &holder, const TempStore &store) {
  const std::string wanted = "held HKEY_LOCAL_MACHINE.sqlite3 " + std::to_string(InodeOf(store.file()));
  for (std::string line = holder.ReadLine(); !line.empty(); line = holder.ReadLine()) {
    if (line == wanted) return true;
  }
  return false;
}

TEST(StoreSiege, RootWritesAndReadsWhileNobodyHoldsEveryFileOfTheStore) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root, to hold the store as nobody";
  TempStore store;
  ASSERT_EQ(StoreText("before"), ERROR_SUCCESS);
  RunningHelper holder({"hold-store", store.folder()}, /*as_nobody=*/true);

  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(WaitUntilHolding(holder, store)) << "round " << round;
    const std::string text = "round " + std::to_string(round);
    if (round % 2 == 0) {
      ASSERT_EQ(StoreText(text), ERROR_SUCCESS) << text;
    } else {
      const CallOutput other = CallInAnotherProcess("store", kKey, "server");
      ASSERT_EQ(other.result, ERROR_SUCCESS) << text;
      ASSERT_EQ(StoreText(text), ERROR_SUCCESS) << text;
    }
    EXPECT_EQ(ReadValue(kKey, "server"), (StoredValue{REG_BINARY, text})) << text;
    const CallOutput read = CallInAnotherProcess("query", kKey, "server");
    EXPECT_EQ(read.result, ERROR_SUCCESS) << text;
    EXPECT_EQ(read.read, Hex(text));
  }
  EXPECT_TRUE(holder.Running()) << "the holder let go before the last write";
}

}  // namespace
}  // namespace store_test
