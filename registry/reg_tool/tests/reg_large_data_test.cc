// reg query on names and data at and beyond the sizes its first buffers hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_run.h"
#include "registry.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

constexpr char kKey[] = "SOFTWARE\\grande";
constexpr char kFullKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\grande";
const std::string kEuro = "\xe2\x82\xac";  // three bytes, one character

std::string Repeat(const std::string &text, size_t times) {
  std::string repeated;
  for (size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

std::string Bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
  return bytes;
}

std::string Hex(const std::string &bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) hex += {kDigits[byte >> 4], kDigits[byte & 0xF]};
  return hex;
}

struct LargeCase {
  const char *name;
  std::string subkey;  // below kKey, "" for none
  std::string value_name;
  std::string bytes;  // stored as REG_BINARY
  bool query_value;   // /v value_name instead of listing the key
};

void PrintTo(const LargeCase &test, std::ostream *out) { *out << test.name; }

const LargeCase kCases[] = {
    {"DataOneByteOverTheFirstBuffer", "", "v", Bytes(257), true},
    {"DataOfAMegabyteInAListing", "", "v", Bytes(1 << 20), false},
    {"LongestAsciiValueName", "", std::string(16383, 'n'), Bytes(4), false},
    {"LongestValueNameOfThreeByteCharacters", "", Repeat(kEuro, 16383), Bytes(4), false},
    {"LongestKeyNameOfThreeByteCharacters", Repeat(kEuro, 255), "v", Bytes(4), false},
};

class RegOnLargeData : public testing::TestWithParam<LargeCase> {};

TEST_P(RegOnLargeData, ShowsItWhole) {
  const LargeCase &test = GetParam();
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue(kKey, test.value_name.c_str(), REG_BINARY, test.bytes),
            ERROR_SUCCESS);
  if (!test.subkey.empty()) {
    ASSERT_EQ(test_support::StoreKey(std::string(kKey) + "\\" + test.subkey), ERROR_SUCCESS);
  }
  std::vector<std::string> args{"query", std::string("HKLM\\") + kKey};
  if (test.query_value) args.insert(args.end(), {"/v", test.value_name});

  const test_support::ProcessResult run = RunReg(args);

  std::string expected = std::string("\n") + kFullKey + "\n    " + test.value_name +
                         "    REG_BINARY    " + Hex(test.bytes) + "\n\n";
  if (!test.subkey.empty()) expected += std::string(kFullKey) + "\\" + test.subkey + "\n";
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == expected)
      << "output of " << run.out.size() << " bytes, expected " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(Table, RegOnLargeData, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LargeCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
