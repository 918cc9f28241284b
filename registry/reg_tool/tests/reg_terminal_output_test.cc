// Names and data with control characters: escaped on a terminal, where they
// could move the cursor or change its settings, as they are into a pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"
#include "terminal_process.h"

namespace {

using namespace std::string_literals;

struct ShownCase {
  const char *name;
  std::string value_name;
  std::string text;         // stored as REG_SZ, with its NUL
  std::string on_terminal;  // the value's line there
};

void PrintTo(const ShownCase &test, std::ostream *out) { *out << test.name; }

const ShownCase kCases[] = {
    {"EscapeSequenceInData", "cor", "\x1b[31mvermelho\x1b[0m",
     "    cor    REG_SZ    \\x1B[31mvermelho\\x1B[0m\n"},
    {"BellTabAndDeleteInData", "v",
     "a\x07"
     "b\tc\x7f",
     "    v    REG_SZ    a\\x07b\\x09c\\x7F\n"},
    {"LineEndsInAName", "um\r\ndois", "x", "    um\\x0D\\x0Adois    REG_SZ    x\n"},
    {"EightBitControlInData", "v",
     "a\xc2\x9b"
     "2J",
     "    v    REG_SZ    a\\xC2\\x9B2J\n"},
    {"BytesThatAreNotUtf8", "v", "caf\xe9", "    v    REG_SZ    caf\\xE9\n"},
    {"PlainTextBeyondAscii", "ação", "€ 𝄞", "    ação    REG_SZ    € 𝄞\n"},
};

class RegOutput : public testing::TestWithParam<ShownCase> {};

TEST_P(RegOutput, EscapesControlsOnATerminalOnly) {
  const ShownCase &test = GetParam();
  test_support::TempStore store;
  ASSERT_EQ(
      test_support::StoreValue("SOFTWARE\\x", test.value_name.c_str(), REG_SZ, test.text + '\0'),
      ERROR_SUCCESS);
  const std::vector<std::string> args = {"query", "HKLM\\SOFTWARE\\x"};

  const test_support::ProcessResult on_terminal =
      RunWithTerminalOutput({REG_PATH, args[0], args[1]});
  const test_support::ProcessResult into_pipe = RunReg(args);

  const std::string key = "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\x\n";
  EXPECT_EQ(on_terminal.exit_status, 0) << on_terminal.err;
  EXPECT_EQ(on_terminal.out, key + test.on_terminal + "\n");
  EXPECT_EQ(into_pipe.exit_status, 0) << into_pipe.err;
  EXPECT_EQ(into_pipe.out, key + "    " + test.value_name + "    REG_SZ    " + test.text + "\n\n");
}

INSTANTIATE_TEST_SUITE_P(Table, RegOutput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ShownCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(RegOutput, EscapesAKeyNameOnATerminal) {
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x\\\x1b]0;título\x07", "v", REG_SZ, "x\0"s),
            ERROR_SUCCESS);

  const test_support::ProcessResult run =
      RunWithTerminalOutput({REG_PATH, "query", "HKLM\\SOFTWARE\\x"});

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\x\\\\x1B]0;"
            "título\\x07\n");
}

}  // namespace
