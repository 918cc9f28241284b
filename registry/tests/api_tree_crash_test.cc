// A tree delete is one change: a process killed at any moment of
// RegDeleteTreeA leaves the whole tree or none of it, and a sound store.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "registry.h"
#include "store_sqlite.h"
#include "temp_store.h"

namespace {

using test_support::TempStore;

constexpr char kTree[] = "SOFTWARE\\vandrel\\kest\\tree";
constexpr char kBeside[] = "SOFTWARE\\vandrel\\kest\\beside";
constexpr int kKills = 100;
constexpr int kChildren = 8;
constexpr int kGrandchildren = 8;

LONG SetTwoValues(HKEY key) {
  for (const char *name : {"a", "b"}) {
    const LONG result =
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(name), 2);
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

LONG MakeKey(const std::string &path) {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = SetTwoValues(key);
  RegCloseKey(key);
  return result;
}

// kTree, its children and theirs, each key with two values.
LONG MakeTree() {
  LONG result = MakeKey(kTree);
  for (int child = 0; child < kChildren && result == ERROR_SUCCESS; ++child) {
    const std::string path = std::string(kTree) + "\\c" + std::to_string(child);
    result = MakeKey(path);
    for (int grandchild = 0; grandchild < kGrandchildren && result == ERROR_SUCCESS; ++grandchild) {
      result = MakeKey(path + "\\g" + std::to_string(grandchild));
    }
  }
  return result;
}

struct Rows {
  long long keys = -1;
  long long values = -1;
  bool operator==(const Rows &other) const { return keys == other.keys && values == other.values; }
};

std::ostream &operator<<(std::ostream &out, const Rows &rows) {
  return out << rows.keys << " keys and " << rows.values << " values";
}

// Rows of the store file itself: a key or value no enumeration reaches any
// more would still count here.
Rows CountRows(const std::string &file) {
  Rows rows;
  sqlite3 *db = nullptr;
  sqlite3_stmt *count = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "SELECT (SELECT count(*) FROM keys), (SELECT count(*) FROM key_values)",
                         -1, &count, nullptr) == SQLITE_OK &&
      sqlite3_step(count) == SQLITE_ROW) {
    rows = {sqlite3_column_int64(count, 0), sqlite3_column_int64(count, 1)};
  }
  sqlite3_finalize(count);
  sqlite3_close(db);
  return rows;
}

// Runs `call` in a child process, killed after `delay` unless it ended
// first; true when it ended on its own with ERROR_SUCCESS. The calls are
// made in children only, so that this process holds no connection to a
// store file that gets replaced.
bool CallInAChildKilledAfter(LONG (*call)(), std::chrono::microseconds delay) {
  const pid_t child = fork();
  if (child == 0) _exit(call() == ERROR_SUCCESS ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + delay;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

LONG DeleteTree() { return RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTree); }

bool JournalLeftBehind(const TempStore &store) {
  struct stat info;
  return stat((store.file() + "-journal").c_str(), &info) == 0 && info.st_size > 0;
}

// Puts the store with the whole tree back as a new file, as a writer that
// replaces it would.
void PutBack(const TempStore &store, const std::string &bytes) {
  const std::string file = store.file() + ".new";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(rename(file.c_str(), store.file().c_str()), 0);
}

TEST(ApiTreeCrash, KilledTreeDeleteLeavesTheWholeTreeOrNone) {
  TempStore store;
  constexpr auto kLong = std::chrono::seconds(60);
  ASSERT_TRUE(CallInAChildKilledAfter([] { return MakeKey(kBeside); }, kLong));
  const Rows without_tree = CountRows(store.file());
  ASSERT_TRUE(CallInAChildKilledAfter(MakeTree, kLong));
  const Rows with_tree = CountRows(store.file());
  ASSERT_EQ(with_tree.keys - without_tree.keys, 1 + kChildren * (1 + kGrandchildren));
  const std::string whole = store.FileBytes();

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(CallInAChildKilledAfter(DeleteTree, kLong));
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(CountRows(store.file()), without_tree);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed) + ", one delete " +
               std::to_string(duration.count()) + " us");
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, duration.count());
  int kept = 0;
  int mid_write = 0;
  for (int round = 0; round < kKills; ++round) {
    PutBack(store, whole);
    const bool finished =
        CallInAChildKilledAfter(DeleteTree, std::chrono::microseconds(delay_us(random)));
    if (JournalLeftBehind(store)) ++mid_write;

    const Rows rows = CountRows(store.file());  // rolls a half-done change back first
    ASSERT_EQ(store_test::IntegrityCheck(store.file()), "ok") << "round " << round;
    if (rows == with_tree) {
      ASSERT_FALSE(finished) << "the call said the tree went, round " << round;
      ++kept;
    } else {
      ASSERT_EQ(rows, without_tree) << "round " << round;
    }
  }
  std::cout << kKills << " tree deletes killed at random: " << kept << " left the tree whole, "
            << mid_write << " were killed mid-write\n";
}

}  // namespace
