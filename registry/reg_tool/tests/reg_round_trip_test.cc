// reg export then reg import gives back every value byte for byte: its
// name, type and data, whatever they hold.
#include <gtest/gtest.h>

#include <string>

#include "reg_files.h"
#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using namespace std::string_literals;

constexpr char kKey[] = "SOFTWARE\\ida e volta";

struct RoundTripCase {
  const char *name;
  std::string value_name;
  DWORD type;
  std::string bytes;
};

void PrintTo(const RoundTripCase &test, std::ostream *out) { *out << test.name; }

std::string EveryByte() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

std::string Mebibyte() {
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 8));
  return bytes;
}

const RoundTripCase kCases[] = {
    {"TextWithItsNul", "server", REG_SZ, "kest.example\0"s},
    {"EmptyText", "t", REG_SZ, "\0"s},
    {"TextOfNoBytes", "t", REG_SZ, ""},
    {"TextWithoutNul", "t", REG_SZ, "ab"},
    {"TextWithNulsInside", "t", REG_SZ, "ab\0cd\0"s},
    {"TextWithLineEnds", "t", REG_SZ, "um\r\ndois\nfim\0"s},
    {"TextWithQuotesAndBackslashes", "t", REG_SZ, "\"C:\\pasta\\\" \\\\srv\\x\0"s},
    {"TextBeyondAscii", "t", REG_SZ, "ação € \xF0\x9D\x84\x9E\0"s},
    {"TextWithControlBytes", "t", REG_SZ, "\x01\x1b[31m\x7f\t\0"s},
    {"DefaultValue", "", REG_SZ, "padrão\0"s},
    {"NameWithQuotesBackslashesAndLineEnds", "a\"b\\c\nd\re", REG_SZ, "x\0"s},
    {"NameBeyondAscii", "configuração €", REG_SZ, "x\0"s},
    {"NameLongerThanALine", std::string(120, 'n'), REG_BINARY, "\x01\x02\x03"s},
    {"ExpandableText", "p", REG_EXPAND_SZ, "%PATH%;%HOME%\\kest\0"s},
    {"ExpandableTextWithoutNul", "p", REG_EXPAND_SZ, "%X%"},
    {"ExpandableTextBeyondAscii", "p", REG_EXPAND_SZ, "%APPDATA%\\ação\0"s},
    {"MultiString", "m", REG_MULTI_SZ, "um\0dois\0\0"s},
    {"EmptyMultiString", "m", REG_MULTI_SZ, "\0"s},
    {"MultiStringWithoutItsEnd", "m", REG_MULTI_SZ, "a\0b"s},
    {"MultiStringBeyondAscii", "m", REG_MULTI_SZ, "ação\0€\0\0"s},
    {"Dword", "d", REG_DWORD, "\x78\x56\x34\x12"s},
    {"DwordOfTwoBytes", "d", REG_DWORD, "\x01\x02"s},
    {"DwordOfFiveBytes", "d", REG_DWORD, "\x01\x02\x03\x04\x05"s},
    {"BigEndianDword", "d", REG_DWORD_BIG_ENDIAN, "\x00\x00\x01\x02"s},
    {"Qword", "q", REG_QWORD, "\xef\xcd\xab\x89\x67\x45\x23\x01"s},
    {"QwordOfThreeBytes", "q", REG_QWORD, "\x01\x02\x03"s},
    {"EmptyBinary", "b", REG_BINARY, ""},
    {"EveryByte", "b", REG_BINARY, EveryByte()},
    {"MebibyteOfBinary", "b", REG_BINARY, Mebibyte()},
    {"NoneWithoutData", "n", REG_NONE, ""},
    {"NoneWithData", "n", REG_NONE, "x\0"s},
    {"LinkAsItsBytes", "l", REG_LINK, "\x5c\x00\x3f\x00"s},
    {"TypeWithoutAName", "e", 0x1234, "\x7f"s},
    {"LargestType", "e", 0xFFFFFFFF, "\x01"s},
};

test_support::ProcessResult ExportThenImport(const std::string &file) {
  const test_support::ProcessResult exported =
      RunReg({"export", std::string("HKLM\\") + kKey, file});
  EXPECT_EQ(exported.exit_status, 0) << exported.err;
  const test_support::ProcessResult deleted =
      RunReg({"delete", std::string("HKLM\\") + kKey, "/f"});
  EXPECT_EQ(deleted.exit_status, 0) << deleted.err;
  EXPECT_FALSE(test_support::KeyExists(kKey));
  return RunReg({"import", file});
}

class RegRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RegRoundTrip, GivesBackTheSameBytes) {
  const RoundTripCase &test = GetParam();
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue(kKey, test.value_name.c_str(), test.type, test.bytes),
            ERROR_SUCCESS);
  const std::string before = test_support::DumpKey(kKey);

  const test_support::ProcessResult imported = ExportThenImport(store.Beside("ida.reg"));

  EXPECT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_EQ(imported.out, "A operação foi concluída com êxito.\n");
  EXPECT_EQ(test_support::ReadValue(kKey, test.value_name.c_str()),
            (test_support::StoredValue{test.type, test.bytes}));
  EXPECT_TRUE(test_support::DumpKey(kKey) == before) << "the key holds other values than before";
}

INSTANTIATE_TEST_SUITE_P(Table, RegRoundTrip, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RoundTripCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(RegRoundTrip, GivesBackAWholeTree) {
  test_support::TempStore store;
  const std::string key = kKey;
  ASSERT_EQ(test_support::StoreValue(key, "", REG_SZ, "raiz\0"s), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(key + "\\a", "um", REG_DWORD, "\x01\0\0\0"s), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(key + "\\a\\b c", "dois", REG_MULTI_SZ, "x\0y\0\0"s),
            ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(key + "\\a\\b c\\ção.d", "três", REG_BINARY, "\x03"s),
            ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(key + "\\z", "quatro", REG_QWORD, "\x04\0\0\0\0\0\0\0"s),
            ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(key + "\\a\\vazia\\mais funda", "", REG_NONE, ""),
            ERROR_SUCCESS);
  const std::string before = test_support::DumpKey(kKey);

  const test_support::ProcessResult imported = ExportThenImport(store.Beside("árvore.reg"));

  EXPECT_EQ(imported.exit_status, 0) << imported.err;
  EXPECT_EQ(test_support::DumpKey(kKey), before);
}

}  // namespace
