// What the store takes, export writes and import reads again: the largest
// value, with the longest name, in the form that makes the largest .reg file
// (text as hex of its UTF-16, about 205 MB).
#include <gtest/gtest.h>

#include <string>

#include "reg_run.h"
#include "registry_limits.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using namespace std::string_literals;

constexpr char kKey[] = "SOFTWARE\\grande";

TEST(RegOnTheLargestValue, ExportsItAndImportsItBack) {
  test_support::TempStore store;
  std::string bytes(winreg::kMaxValueBytes, 'a');
  bytes.replace(bytes.size() - 2, 2, "\0\0"s);
  const std::string name(16383, 'n');
  ASSERT_EQ(test_support::StoreValue(kKey, name.c_str(), REG_MULTI_SZ, bytes), ERROR_SUCCESS);
  const std::string file = store.Beside("grande.reg");

  const test_support::ProcessResult exported =
      RunReg({"export", std::string("HKLM\\") + kKey, file});
  ASSERT_EQ(exported.exit_status, 0) << exported.err;
  ASSERT_EQ(RunReg({"delete", std::string("HKLM\\") + kKey, "/f"}).exit_status, 0);
  const test_support::ProcessResult imported = RunReg({"import", file});

  EXPECT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_TRUE(test_support::ReadValue(kKey, name.c_str()) ==
              (test_support::StoredValue{REG_MULTI_SZ, bytes}));
}

}  // namespace
