// Output that cannot be written: a failure when it was the result (what query
// found, the help); after a change, a warning, for the change was made; and
// a question that cannot be shown is not asked, so nothing changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

struct FullOutputCase {
  const char *name;
  std::vector<std::string> args;
};

void PrintTo(const FullOutputCase &test, std::ostream *out) { *out << test.name; }

const std::string kKest = std::string("HKLM\\") + kKestKey;

const FullOutputCase kCases[] = {
    {"Listing", {"query", "HKLM\\SOFTWARE", "/s"}},
    {"ListingLargerThanOutputBuffers", {"query", "HKLM\\SOFTWARE\\grande"}},
    {"OneValue", {"query", kKest, "/v", "server"}},
    {"Search", {"query", "HKLM", "/f", "kest", "/s"}},
    {"Help", {"/?"}},
    {"HelpOfAnOperation", {"export", "/?"}},
};

// stdout is /dev/full, where every write fails with ENOSPC.
test_support::ProcessResult RunIntoAFullDisk(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", REG_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::RunProcess(argv);
}

class RegIntoAFullDisk : public testing::TestWithParam<FullOutputCase> {};

TEST_P(RegIntoAFullDisk, FailsAndSaysSo) {
  test_support::TempStore store;
  SeedStore();
  ASSERT_EQ(
      test_support::StoreValue("SOFTWARE\\grande", "v", REG_BINARY, std::string(1 << 16, '\x5a')),
      ERROR_SUCCESS);

  const test_support::ProcessResult run = RunIntoAFullDisk(GetParam().args);

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível escrever a saída: o disco está cheio.\n");
}

INSTANTIATE_TEST_SUITE_P(Table, RegIntoAFullDisk, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FullOutputCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(RegIntoAFullDisk, AfterAChangeWarnsThatItWasMade) {
  test_support::TempStore store;
  SeedStore();

  const test_support::ProcessResult run =
      RunIntoAFullDisk({"add", kKest, "/v", "porta", "/d", "8080", "/f"});

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err,
            "AVISO: a operação foi concluída, mas não foi possível escrever a saída: o disco está "
            "cheio.\n");
  EXPECT_EQ(test_support::ReadValue(kKestKey, "porta"),
            (test_support::StoredValue{REG_SZ, std::string("8080\0", 5)}));
}

TEST(RegIntoAFullDisk, AsksNoQuestionAndChangesNothing) {
  test_support::TempStore store;
  SeedStore();
  const auto before = test_support::ReadValue(kKestKey, "server");

  const test_support::ProcessResult run =
      RunIntoAFullDisk({"add", kKest, "/v", "server", "/d", "novo.example"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "ERRO: não foi possível mostrar a pergunta; nada foi alterado. Use /f para não "
            "perguntar.\n");
  EXPECT_EQ(test_support::ReadValue(kKestKey, "server"), before);
}

}  // namespace
