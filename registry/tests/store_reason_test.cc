// Every way a store is refused, through every kind of call: the call answers
// the code, and LastStoreProblem() then tells that very code with the path and
// the reason, at the first call and at every later one. Closing a key leaves
// the record; a call the store did not fail leaves none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "refused_store.h"
#include "registry.h"
#include "registry_change.h"
#include "registry_store.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::StoreRefusal;
using test_support::TempStore;
using winreg::StoreProblemReason;

const char kServer[] = "server";

struct Refusal {
  const char *name;
  StoreRefusal refusal;
  LONG code;
  StoreProblemReason reason;
  bool needs_root;
};

struct Call {
  const char *name;
  std::function<LONG()> run;
};

LONG OpenAndClose(REGSAM rights) {
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\other", 0, rights, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

LONG SetServer() {
  return RegSetValueExA(HKEY_LOCAL_MACHINE, "server", 0, REG_SZ,
                        reinterpret_cast<const BYTE *>(kServer), sizeof kServer);
}

const Refusal kRefusals[] = {
    {"FolderIsALink", StoreRefusal::kFolderIsALink, ERROR_ACCESS_DENIED,
     StoreProblemReason::kSymbolicLink, false},
    {"FolderWritableByAll", StoreRefusal::kFolderWritableByAll, ERROR_ACCESS_DENIED,
     StoreProblemReason::kWritableByOthers, false},
    {"FileOfAnotherUser", StoreRefusal::kFileOfAnotherUser, ERROR_ACCESS_DENIED,
     StoreProblemReason::kOtherOwner, true},
    {"FolderIsAFile", StoreRefusal::kFolderIsAFile, ERROR_REGISTRY_IO_FAILED,
     StoreProblemReason::kWrongKind, false},
    {"DamagedFile", StoreRefusal::kDamagedFile, ERROR_BADDB, StoreProblemReason::kDamaged, false},
};

const Call kCalls[] = {
    {"Open", [] { return OpenAndClose(KEY_READ); }},
    {"OpenToWrite", [] { return OpenAndClose(KEY_WRITE); }},
    {"Query",
     [] {
       DWORD size = 0;
       return RegQueryValueExA(HKEY_LOCAL_MACHINE, "server", nullptr, nullptr, nullptr, &size);
     }},
    {"Set", SetServer},
    {"Create",
     [] {
       HKEY key = nullptr;
       const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\new", 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &key, nullptr);
       if (result == ERROR_SUCCESS) RegCloseKey(key);
       return result;
     }},
    {"DeleteTree", [] { return RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\other"); }},
    {"OneChange", [] { return winreg::ApplyAsOneChange(SetServer); }},
};

struct ReasonCase {
  Refusal refusal;
  Call call;
};

void PrintTo(const ReasonCase &test, std::ostream *out) {
  *out << test.refusal.name << "/" << test.call.name;
}

void ExpectRecord(LONG code, const std::string &path, StoreProblemReason reason,
                  const std::string &when) {
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  ASSERT_TRUE(problem.has_value()) << when;
  EXPECT_EQ(problem->code, code) << when;
  EXPECT_EQ(problem->path, path) << when;
  EXPECT_EQ(problem->reason, reason) << when;
}

// The process opened the store to seed it, and would follow it by its name
// alone: a call on another folder lets that connection go, so that the next
// call checks the store afresh, as a new process does.
void LetGoOfTheStore(const TempStore &store) {
  setenv("WINREG_DIR", store.Beside("never-made").c_str(), 1);
  OpenAndClose(KEY_READ);
  setenv("WINREG_DIR", store.folder().c_str(), 1);
}

class RefusedStoreReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(RefusedStoreReason, TravelsWithTheCodeToEveryCall) {
  const Refusal &refusal = GetParam().refusal;
  if (refusal.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root, to give a file away";
  TempStore store;
  const std::string path = MakeRefused(refusal.refusal, store);
  LetGoOfTheStore(store);
  for (const char *when : {"first call", "second call"}) {
    EXPECT_EQ(GetParam().call.run(), refusal.code) << when;
    ExpectRecord(refusal.code, path, refusal.reason, when);
  }
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  ExpectRecord(refusal.code, path, refusal.reason, "after RegCloseKey");
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(winreg::LastStoreProblem().has_value()) << "after a call the store did not fail";
}

std::vector<ReasonCase> EveryRefusalByEveryCall() {
  std::vector<ReasonCase> cases;
  for (const Refusal &refusal : kRefusals) {
    for (const Call &call : kCalls) cases.push_back({refusal, call});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedStoreReason, testing::ValuesIn(EveryRefusalByEveryCall()),
                         [](const testing::TestParamInfo<ReasonCase> &info) {
                           return std::string(info.param.refusal.name) + "_" +
                                  info.param.call.name;
                         });

// A change whose own calls fail keeps the reason its failing call told; one
// that fails for a reason of its own tells no store's.
TEST(OneChangeReason, IsTheFailingCallsOrNone) {
  TempStore store;
  ASSERT_EQ(winreg::ApplyAsOneChange(SetServer), ERROR_SUCCESS);
  EXPECT_FALSE(winreg::LastStoreProblem().has_value());
  EXPECT_EQ(winreg::ApplyAsOneChange([] { return LONG{ERROR_INVALID_PARAMETER}; }),
            ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(winreg::LastStoreProblem().has_value());
}

}  // namespace
}  // namespace store_test
