// Stores the earlier design wrote keep working, including one whose writer
// died mid-change and left its rollback journal "hot": every user reads the
// last committed values at once, and root rolls the journal back, once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "process.h"
#include "registry.h"
#include "registry_view.h"
#include "store_helper.h"
#include "store_sqlite.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::Hex;
using test_support::ReadFileBytes;
using test_support::TempStore;

constexpr int kValues = 12;

bool Exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// What the earlier design did in place: a transaction in journal mode
// DELETE, its cache so small that changed pages reach the file before the
// commit; the process dies before it commits.
void DieMidChange(const std::string &file) {
  const pid_t pid = fork();
  if (pid == 0) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db,
                 "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2; BEGIN;"
                 " UPDATE key_values SET data = randomblob(5000);"
                 " INSERT INTO keys(parent, name, folded, last_write) VALUES(1, 'x', 'x', 0);",
                 nullptr, nullptr, nullptr);
    _exit(0);  // no commit, no rollback, the journal stays
  }
  waitpid(pid, nullptr, 0);
}

class HotJournal : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunHelper({"write-many", kKey, "w", std::to_string(kValues)}).exit_status, 0);
    const std::string committed = ReadFileBytes(store_.file());
    DieMidChange(store_.file());
    ASSERT_GT(ReadFileBytes(journal()).size(), 0U) << "no journal left";
    store_bytes_ = ReadFileBytes(store_.file());
    journal_bytes_ = ReadFileBytes(journal());
    ASSERT_FALSE(store_bytes_ == committed) << "no page of the change reached the file";
  }

  std::string journal() const { return store_.file() + "-journal"; }

  // Every value as the last commit left it.
  void ExpectCommittedValues(bool as_nobody) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "w-" + std::to_string(i);
      const CallOutput read = CallInAnotherProcess("query", kKey, name, as_nobody);
      EXPECT_EQ(read.result, ERROR_SUCCESS) << name;
      EXPECT_EQ(read.read, Hex(ValueBytes(name))) << name;
    }
    EXPECT_EQ(CallInAnotherProcess("enum-keys", "", "", as_nobody).read, "SOFTWARE");
  }

  TempStore store_;
  std::string store_bytes_;
  std::string journal_bytes_;
};

TEST_F(HotJournal, NobodyReadsTheLastCommitAndChangesNothing) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root, to read as nobody";
  ExpectCommittedValues(/*as_nobody=*/true);
  EXPECT_TRUE(ReadFileBytes(store_.file()) == store_bytes_) << "nobody changed the store";
  EXPECT_TRUE(ReadFileBytes(journal()) == journal_bytes_) << "nobody changed the journal";
}

TEST_F(HotJournal, RootRollsItBackOnceAndEveryoneCarriesOn) {
  ExpectCommittedValues(/*as_nobody=*/false);
  EXPECT_FALSE(Exists(journal()));
  EXPECT_EQ(IntegrityCheck(store_.file()), "ok");
  ASSERT_EQ(CallInAnotherProcess("store", kKey, "after").result, ERROR_SUCCESS);
  EXPECT_EQ(CallInAnotherProcess("query", kKey, "after").read, Hex(ValueBytes("after")));
  if (test_support::CanDropPrivileges()) ExpectCommittedValues(/*as_nobody=*/true);
}

TEST_F(HotJournal, RootsFirstWriteRollsItBackFirst) {
  ASSERT_EQ(CallInAnotherProcess("store", kKey, "after").result, ERROR_SUCCESS);
  EXPECT_FALSE(Exists(journal()));
  ExpectCommittedValues(/*as_nobody=*/false);
  EXPECT_EQ(CallInAnotherProcess("query", kKey, "after").read, Hex(ValueBytes("after")));
}

}  // namespace
}  // namespace store_test
