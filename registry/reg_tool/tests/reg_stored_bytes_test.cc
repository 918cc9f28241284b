// What reg add stores, byte for byte, read back through the API, and what it
// refuses, leaving nothing behind: the checks Windows' reg.exe passes.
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
    {"EmptyDataIsEmptyText", {"/v", "t", "/t", "REG_SZ", "/d", ""}, "t", {REG_SZ, "\0"s}},
    {"TextKeepsABackslashZero", {"/v", "t", "/d", "foo\\0bar"}, "t", {REG_SZ, "foo\\0bar\0"s}},
    {"NameWithSlashesAndBackslashes",
     {"/v", "\\foo\\bar/x", "/d", "a/b"},
     "\\foo\\bar/x",
     {REG_SZ, "a/b\0"s}},
    {"DefaultValue", {"/ve", "/d", "x"}, "", {REG_SZ, "x\0"s}},
    {"EmptyNameIsTheDefaultValue", {"/v", "", "/d", "x"}, "", {REG_SZ, "x\0"s}},
    {"NoNameIsTheDefaultValue", {"/d", "x"}, "", {REG_SZ, "x\0"s}},
    {"NothingButTheKeyIsAnEmptyDefaultValue", {}, "", {REG_SZ, "\0"s}},
    {"TypeAndDataWithoutANameAreTheDefaultValue",
     {"/t", "REG_DWORD", "/d", "0x5"},
     "",
     {REG_DWORD, "\x05\0\0\0"s}},
    {"ExpandableText",
     {"/v", "p", "/t", "REG_EXPAND_SZ", "/d", "%PATH%"},
     "p",
     {REG_EXPAND_SZ, "%PATH%\0"s}},
    {"ExpandableTextKeepsCarets",
     {"/v", "p", "/t", "reg_expand_sz", "/d", "a^%PATH^%b"},
     "p",
     {REG_EXPAND_SZ, "a^%PATH^%b\0"s}},
    {"EmptyExpandableText", {"/t", "REG_EXPAND_SZ"}, "", {REG_EXPAND_SZ, "\0"s}},
    {"MultiStringItemsEachWithANulAndOneMore",
     {"/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0bc"},
     "m",
     {REG_MULTI_SZ, "a\0bc\0\0"s}},
    {"EmptyMultiString", {"/v", "m", "/t", "REG_MULTI_SZ", "/d", ""}, "m", {REG_MULTI_SZ, "\0"s}},
    {"MultiStringWithoutData", {"/t", "REG_MULTI_SZ"}, "", {REG_MULTI_SZ, "\0"s}},
    {"MultiStringEndingInASeparator",
     {"/v", "m", "/t", "REG_MULTI_SZ", "/d", "fax\\0mail\\0"},
     "m",
     {REG_MULTI_SZ, "fax\0mail\0\0"s}},
    {"MultiStringOfOneItem",
     {"/v", "m", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "abc"},
     "m",
     {REG_MULTI_SZ, "abc\0\0"s}},
    {"MultiStringOfOneItemEndingInASeparator",
     {"/v", "m", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#"},
     "m",
     {REG_MULTI_SZ, "a\0\0"s}},
    {"MultiStringOfASeparatorAlone",
     {"/v", "m", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "#"},
     "m",
     {REG_MULTI_SZ, "\0\0"s}},
    {"MultiStringOfABackslashZeroAlone",
     {"/v", "m", "/t", "REG_MULTI_SZ", "/d", "\\0"},
     "m",
     {REG_MULTI_SZ, "\0\0"s}},
    {"MultiStringKeepsBackslashZeroBesideAnotherSeparator",
     {"/v", "m", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "two\\0#strings"},
     "m",
     {REG_MULTI_SZ, "two\\0\0strings\0\0"s}},
    {"Binary",
     {"/v", "b", "/t", "REG_BINARY", "/d", "00ff10AB"},
     "b",
     {REG_BINARY, "\x00\xff\x10\xab"s}},
    {"BinaryWithAnOddDigitGetsAZeroInFront",
     {"/v", "b", "/t", "REG_BINARY", "/d", "DeAdBeEf0DD"},
     "b",
     {REG_BINARY, "\x0d\xea\xdb\xee\xf0\xdd"s}},
    {"EmptyBinary", {"/v", "b", "/t", "REG_BINARY"}, "b", {REG_BINARY, ""}},
    {"BinaryOfEmptyData", {"/v", "b", "/t", "REG_BINARY", "/d", ""}, "b", {REG_BINARY, ""}},
    {"DwordInHexIsLittleEndian",
     {"/v", "d", "/t", "REG_DWORD", "/d", "0x1F"},
     "d",
     {REG_DWORD, "\x1f\0\0\0"s}},
    {"DwordWithACapitalX",
     {"/v", "d", "/t", "REG_DWORD", "/d", "0X123"},
     "d",
     {REG_DWORD, "\x23\x01\0\0"s}},
    {"DwordWithALeadingZeroIsDecimal",
     {"/v", "d", "/t", "REG_DWORD", "/D", "0123"},
     "d",
     {REG_DWORD, "\x7b\0\0\0"s}},
    {"LargestDword",
     {"/v", "d", "/t", "REG_DWORD", "/d", "4294967295"},
     "d",
     {REG_DWORD, "\xff\xff\xff\xff"s}},
    {"LargestDwordInHex",
     {"/v", "d", "/t", "REG_DWORD", "/d", "0xffffffff"},
     "d",
     {REG_DWORD, "\xff\xff\xff\xff"s}},
    {"LittleEndianDwordIsADword",
     {"/v", "d", "/t", "REG_DWORD_LITTLE_ENDIAN", "/d", "456"},
     "d",
     {REG_DWORD, "\xc8\x01\0\0"s}},
    {"BigEndianDwordIsStoredAsADword",
     {"/v", "d", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "0x456"},
     "d",
     {REG_DWORD_BIG_ENDIAN, "\x56\x04\0\0"s}},
    {"QwordInHex",
     {"/v", "q", "/t", "REG_QWORD", "/d", "0X0123456789ABCDEF"},
     "q",
     {REG_QWORD, "\xef\xcd\xab\x89\x67\x45\x23\x01"s}},
    {"QwordWithoutDataIsZero",
     {"/v", "q", "/t", "REG_QWORD"},
     "q",
     {REG_QWORD, std::string(8, '\0')}},
    {"QwordOfMinusOneIsTheLargest",
     {"/v", "q", "/t", "REG_QWORD", "/d", "-1"},
     "q",
     {REG_QWORD, std::string(8, '\xff')}},
    {"LargestQword",
     {"/v", "q", "/t", "REG_QWORD", "/d", "18446744073709551615"},
     "q",
     {REG_QWORD, std::string(8, '\xff')}},
    {"NoneHoldsTheTextInUtf16",
     {"/v", "n", "/t", "REG_NONE", "/d", "Test"},
     "n",
     {REG_NONE, "T\0e\0s\0t\0\0\0"s}},
    {"NoneWithoutDataIsAUtf16Nul", {"/t", "REG_NONE"}, "", {REG_NONE, "\0\0"s}},
    {"NoneKeepsTextBeyondAscii",
     {"/v", "n", "/t", "REG_NONE", "/d", "ção"},
     "n",
     {REG_NONE, "\xe7\0\xe3\0o\0\0\0"s}},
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

struct RefusedCase {
  const char *name;
  std::vector<std::string> args;  // the whole command line
  int status = 1;                 // 2 for a switch reg does not take, as every program of ours
};

void PrintTo(const RefusedCase &test, std::ostream *out) { *out << test.name; }

const std::string kNew = "HKLM\\SOFTWARE\\novo";
const std::string kOther = "HKLM\\SOFTWARE\\outro";  // holds v, which every case must leave

std::vector<std::string> AddNew(std::vector<std::string> options) {
  options.insert(options.begin(), {"add", kNew});
  return options;
}

const RefusedCase kRefused[] = {
    {"DwordWithoutData", AddNew({"/v", "d", "/t", "REG_DWORD", "/f"})},
    {"DefaultDwordWithoutData", AddNew({"/ve", "/t", "REG_DWORD", "/f"})},
    {"BigEndianDwordWithoutData", AddNew({"/v", "d", "/t", "REG_DWORD_BIG_ENDIAN", "/f"})},
    {"DwordOfLetters", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "zzz", "/f"})},
    {"DwordOfHexDigitsWithoutPrefix", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "deadbeef"})},
    {"DwordWithLettersAfter", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "123xyz"})},
    {"DwordWithABadHexDigit", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "0xabcdefg"})},
    {"NegativeDword", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "-1"})},
    {"NegativeHexDword", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "-0x1"})},
    {"DwordAboveItsRange", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "0x01ffffffff"})},
    {"DwordOneAboveItsRange", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "4294967296"})},
    {"DwordWithTwoZerosBeforeX", AddNew({"/v", "d", "/t", "REG_DWORD", "/d", "00x123"})},
    {"QwordOfLetters", AddNew({"/v", "q", "/t", "REG_QWORD", "/d", "zzz"})},
    {"NegativeHexQword", AddNew({"/v", "q", "/t", "REG_QWORD", "/d", "-0x1"})},
    {"QwordAboveItsRange", AddNew({"/v", "q", "/t", "REG_QWORD", "/d", "0x01ffffffffffffffff"})},
    {"QwordOneAboveItsRange", AddNew({"/v", "q", "/t", "REG_QWORD", "/d", "18446744073709551616"})},
    {"BinaryWithAHexPrefix", AddNew({"/v", "b", "/t", "REG_BINARY", "/d", "0xDeAdBeEf"})},
    {"BinaryStartingWithANonDigit", AddNew({"/v", "b", "/t", "REG_BINARY", "/d", "x01"})},
    {"BinaryEndingWithANonDigit", AddNew({"/v", "b", "/t", "REG_BINARY", "/d", "01x"})},
    {"DataOptionWithoutData", AddNew({"/v", "b", "/t", "REG_BINARY", "/f", "/d"})},
    {"MultiStringSeparatorOfSeveralCharacters",
     AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/s", "#x", "/d", "a#xb"})},
    {"MultiStringSeparatorBackslashZero",
     AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/s", "\\0", "/d", "a\\0b"})},
    {"MultiStringEmptySeparator", AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/s", "", "/d", "a#b"})},
    {"MultiStringOfTwoSeparators",
     AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "##"})},
    {"MultiStringWithAnEmptyItemInside",
     AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "two##strings"})},
    {"MultiStringStartingWithASeparator",
     AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "#a"})},
    {"MultiStringStartingWithBackslashZero",
     AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/d", "\\0a"})},
    {"MultiStringWithTwoBackslashZeros",
     AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/d", "two\\0\\0strings"})},
    {"MultiStringSeparatorOptionWithoutSeparator",
     AddNew({"/v", "m", "/t", "REG_MULTI_SZ", "/f", "/s"})},
    {"EmptyType", AddNew({"/v", "t", "/t", "", "/d", "x", "/f"})},
    {"NameTwice", AddNew({"/v", "a", "/t", "REG_DWORD", "/d", "1", "/v", "b", "/f"})},
    {"TypeTwice", AddNew({"/v", "a", "/t", "REG_DWORD", "/d", "1", "/f", "/t", "REG_SZ"})},
    {"DataTwice", AddNew({"/v", "a", "/t", "REG_DWORD", "/d", "1", "/f", "/d", "2"})},
    {"ForceTwice", AddNew({"/f", "/f"})},
    {"NameAndDefault", AddNew({"/v", "a", "/ve"})},
    {"DefaultTwice", AddNew({"/ve", "/f", "/ve"})},
    {"NameOptionWithoutName", AddNew({"/v"})},
    {"NameOptionLast", AddNew({"/d", "x", "/f", "/v"})},
    {"UnknownOption", AddNew({"/v", "a", "/a"}), 2},
    {"UnknownOptionOfTwoLetters", AddNew({"/v", "a", "/ae"}), 2},
    {"SlashAlone", AddNew({"/v", "a", "/"})},
    {"DashAlone", AddNew({"/v", "a", "-"})},
    {"ViewTwice", AddNew({"/v", "a", "/d", "1", "/f", "/reg:32", "/reg:32"})},
    {"BothViews", AddNew({"/v", "a", "/d", "1", "/f", "/reg:32", "/reg:64"})},
    {"ValueNameTooLong", AddNew({"/v", std::string(16384, 'v'), "/d", "x", "/f"})},
    {"KeyAfterABackslash", {"add", "\\HKLM\\SOFTWARE\\novo", "/f"}},
    {"KeyOfAnotherComputer", {"add", "\\\\HKLM\\SOFTWARE\\novo", "/f"}},
    {"KeyEndingInTwoBackslashes", {"add", kNew + "\\\\", "/f"}},
    {"ValueRightUnderTheRoot", {"add", "HKLM\\", "/v", "novo", "/d", "x", "/f"}},
    {"ValueRightUnderTheLongRoot", {"add", "HKEY_LOCAL_MACHINE\\", "/v", "novo", "/d", "x", "/f"}},
    {"HelpWithMore", {"add", "/?", "/f"}},
    {"DeleteOfAValueAndAllValues", {"delete", kOther, "/v", "v", "/va", "/f"}},
    {"DeleteOfTheDefaultTwice", {"delete", kOther, "/ve", "/ve", "/f"}},
    {"DeleteOfTheDefaultAndAllValues", {"delete", kOther, "/ve", "/va", "/f"}},
    {"DeleteOfAllValuesTwice", {"delete", kOther, "/va", "/va", "/f"}},
    {"DeleteOfThreeChoices", {"delete", kOther, "/v", "v", "/ve", "/va", "/f"}},
    {"DeleteOfTwoNames", {"delete", kOther, "/v", "v", "/v", "w", "/f"}},
    {"DeleteWithoutAName", {"delete", kOther, "/v"}},
    {"DeleteWithoutANameAfterForce", {"delete", kOther, "/f", "/v"}},
    {"DeleteInBothViews", {"delete", kOther, "/f", "/reg:32", "/reg:64"}},
    {"DeleteInAViewTwice", {"delete", kOther, "/f", "/reg:64", "/reg:64"}},
    {"CopyWithoutKeys", {"copy", "/s", "/f"}},
    {"CopyHelpWithMore", {"copy", "/?", "/s"}},
    {"CopyOntoItself", {"copy", kOther, kOther + "\\", "/s", "/f"}},
};

class RegChangeRefused : public testing::TestWithParam<RefusedCase> {};

// Exit 1 (or 2), a reason, and nothing changed: not even add's key is made.
TEST_P(RegChangeRefused, AndLeavesNothing) {
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\outro", "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
  const std::string before = test_support::DumpKey("SOFTWARE");

  const test_support::ProcessResult run = RunReg(GetParam().args);

  EXPECT_EQ(run.exit_status, GetParam().status);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("ERRO: ", 0), 0u) << run.err;
  EXPECT_EQ(test_support::DumpKey("SOFTWARE"), before);
  EXPECT_FALSE(test_support::ReadValue("", "novo").has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, RegChangeRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
