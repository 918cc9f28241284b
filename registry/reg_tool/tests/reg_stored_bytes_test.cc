// What reg add stores, byte for byte, read back through the API.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using namespace std::string_literals;
using test_support::StoredValue;

struct StoredCase {
  const char *name;
  std::vector<std::string> options;  // after `add HKLM\SOFTWARE\x`
  const char *value_name;
  StoredValue stored;
};

const StoredCase kCases[] = {
    {"TextGetsOneNul", {"/v", "server", "/d", "host"}, "server", {REG_SZ, "host\0"s}},
    {"TextKeepsItsUtf8Bytes", {"/v", "t", "/d", "configuração"}, "t", {REG_SZ, "configuração\0"s}},
    {"NoDataIsEmptyText", {"/v", "t"}, "t", {REG_SZ, "\0"s}},
    {"DefaultValue", {"/ve", "/d", "x"}, "", {REG_SZ, "x\0"s}},
    {"EmptyNameIsTheDefaultValue", {"/v", "", "/d", "x"}, "", {REG_SZ, "x\0"s}},
    {"ExpandableText",
     {"/v", "p", "/t", "REG_EXPAND_SZ", "/d", "%PATH%"},
     "p",
     {REG_EXPAND_SZ, "%PATH%\0"s}},
    {"MultiStringItemsEachWithANulAndOneMore",
     {"/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0bc"},
     "m",
     {REG_MULTI_SZ, "a\0bc\0\0"s}},
    {"EmptyMultiString", {"/v", "m", "/t", "REG_MULTI_SZ", "/d", ""}, "m", {REG_MULTI_SZ, "\0"s}},
    {"Binary",
     {"/v", "b", "/t", "REG_BINARY", "/d", "00ff10AB"},
     "b",
     {REG_BINARY, "\x00\xff\x10\xab"s}},
    {"EmptyBinary", {"/v", "b", "/t", "REG_BINARY"}, "b", {REG_BINARY, ""}},
    {"DwordInHexIsLittleEndian",
     {"/v", "d", "/t", "REG_DWORD", "/d", "0x1F"},
     "d",
     {REG_DWORD, "\x1f\0\0\0"s}},
    {"LargestDword",
     {"/v", "d", "/t", "REG_DWORD", "/d", "4294967295"},
     "d",
     {REG_DWORD, "\xff\xff\xff\xff"s}},

    {"QwordInHex",
     {"/v", "q", "/t", "REG_QWORD", "/d", "0X0123456789ABCDEF"},
     "q",
     {REG_QWORD, "\xef\xcd\xab\x89\x67\x45\x23\x01"s}},
    {"LargestQword",
     {"/v", "q", "/t", "REG_QWORD", "/d", "18446744073709551615"},
     "q",
     {REG_QWORD, "\xff\xff\xff\xff\xff\xff\xff\xff"s}},
    {"NoneHoldsTheTextInUtf16", {"/v", "n", "/t", "REG_NONE", "/d", "x"}, "n", {REG_NONE, "x\0\0\0"s}},
};

void PrintTo(const StoredCase &test, std::ostream *out) { *out << test.name; }

class RegAddStores : public testing::TestWithParam<StoredCase> {};

TEST_P(RegAddStores, ExactlyTheseBytes) {
  test_support::TempStore store;
  std::vector<std::string> args{"add", "HKLM\\SOFTWARE\\x"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const test_support::ProcessResult run = RunReg(args);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(test_support::ReadValue("SOFTWARE\\x", GetParam().value_name), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Table, RegAddStores, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StoredCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
