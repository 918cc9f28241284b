// Storing and reading values: exact bytes, types, buffers, names, the default value.
#include <memory>
#include <string>
#include <vector>

#include "registry_fixture.h"
#ifndef _WIN32
#include "registry_limits.h"
#endif

namespace registry_tests {
namespace {

using registry_tests::operator<<;

using namespace std::string_literals;  // "..."s keeps embedded NULs
using Names = std::vector<std::string>;

constexpr unsigned char kGuard = 0xA5;
constexpr size_t kGuardBytes = 16;

std::string EveryByteValue() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

struct DataCase {
  const char *name;
  DWORD type;
  std::string data;
  const char *wine_differs = nullptr;
};

class DataTest : public ApiTable<DataCase> {};

TEST_P(DataTest, ReadsBackExactlyTheBytesGiven) {
  const DataCase &c = GetParam();
  ASSERT_EQ(SetValue(sandbox_.base(), "v", c.type, c.data), ERROR_SUCCESS);

  DWORD type = REG_NONE;
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueExA(sandbox_.base(), "v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(size, c.data.size());

  const StoredValue stored = QueryValue(sandbox_.base(), "v");
  ASSERT_EQ(stored.result, ERROR_SUCCESS);
  EXPECT_EQ(stored.type, c.type);
  EXPECT_TRUE(stored.data == c.data) << "read back " << stored.data.size() << " bytes";

  std::string data(c.data.size(), '\0');
  char name[8] = {};
  DWORD name_chars = sizeof name;
  size = static_cast<DWORD>(data.size());
  type = REG_NONE;
  ASSERT_EQ(RegEnumValueA(sandbox_.base(), 0, name, &name_chars, nullptr, &type,
                          reinterpret_cast<BYTE *>(data.data()), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, name_chars), "v");
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(size, c.data.size());
  EXPECT_TRUE(data == c.data) << "enumerated " << size << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Values, DataTest,
    testing::Values(DataCase{"EveryByteValue", REG_BINARY, EveryByteValue()},
                    DataCase{"EmbeddedNuls", REG_BINARY, "\0a\0\0b\0"s},
                    DataCase{"NoBytes", REG_BINARY, ""},
                    DataCase{"OneMebibyte", REG_BINARY, PatternBytes(1 << 20)},
                    DataCase{"ThreeMebibytesAndOneByte", REG_BINARY, PatternBytes((3 << 20) + 1)},
                    DataCase{"StringWithItsNul", REG_SZ, "server.example\0"s},
                    DataCase{"StringWithoutNul", REG_SZ, "abc"},
                    DataCase{"StringWithEmbeddedNul", REG_SZ, "a\0b\0"s},
                    DataCase{"EmptyString", REG_SZ, ""},
                    DataCase{"ExpandString", REG_EXPAND_SZ, "%SystemRoot%\\kest\0"s},
                    DataCase{"MultiString", REG_MULTI_SZ, "one\0two\0\0"s},
                    DataCase{"Dword", REG_DWORD, "\x78\x56\x34\x12"},
                    DataCase{"DwordOfOtherSize", REG_DWORD, "\x01\x02"},
                    DataCase{"Qword", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\x08"},
                    DataCase{"NoType", REG_NONE, "\xff\x00\x7f"s},
                    DataCase{"TypeNumberWithoutName", 0x12345, "raw"}),
    CaseLabel<DataCase>);

struct BufferCase {
  const char *name;
  bool enumerate;  // RegEnumValueA instead of RegQueryValueExA
  DWORD type;
  std::string data;
  DWORD buffer;  // bytes offered
  LONG expected;
  const char *wine_differs = nullptr;
};

class BufferTest : public ApiTable<BufferCase> {};

TEST_P(BufferTest, ReportsTheSizeAndNeverWritesPastTheBuffer) {
  const BufferCase &c = GetParam();
  ASSERT_EQ(SetValue(sandbox_.base(), "v", c.type, c.data), ERROR_SUCCESS);

  std::vector<unsigned char> memory(c.buffer + kGuardBytes, kGuard);
  DWORD size = c.buffer;
  DWORD type = REG_NONE;
  char name[8] = {};
  DWORD name_chars = sizeof name;
  const LONG result =
      c.enumerate ? RegEnumValueA(sandbox_.base(), 0, name, &name_chars, nullptr, &type,
                                  memory.data(), &size)
                  : RegQueryValueExA(sandbox_.base(), "v", nullptr, &type, memory.data(), &size);

  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(size, c.data.size());
  EXPECT_EQ(type, c.type);
  for (size_t i = c.buffer; i < memory.size(); ++i) {
    EXPECT_EQ(memory[i], kGuard) << "byte " << i << " past a buffer of " << c.buffer;
  }
  if (c.expected == ERROR_SUCCESS) {
    EXPECT_EQ(std::string(memory.begin(), memory.begin() + size), c.data);
  }
}

const std::string kTenBytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a";
const std::string kTenChars = "0123456789\0"s;

INSTANTIATE_TEST_SUITE_P(
    Values, BufferTest,
    testing::Values(
        BufferCase{"QueryOneByteShort", false, REG_BINARY, kTenBytes, 9, ERROR_MORE_DATA},
        BufferCase{"QueryOneByte", false, REG_BINARY, kTenBytes, 1, ERROR_MORE_DATA},
        BufferCase{"QueryNoBytes", false, REG_BINARY, kTenBytes, 0, ERROR_MORE_DATA},
        BufferCase{"QueryExactSize", false, REG_BINARY, kTenBytes, 10, ERROR_SUCCESS},
        BufferCase{"QueryRoomToSpare", false, REG_BINARY, kTenBytes, 64, ERROR_SUCCESS},
        BufferCase{"QueryStringWithoutRoomForNul", false, REG_SZ, kTenChars, 10, ERROR_MORE_DATA},
        BufferCase{"QueryStringNoBytes", false, REG_SZ, kTenChars, 0, ERROR_MORE_DATA},
        BufferCase{"QueryStringExactSize", false, REG_SZ, kTenChars, 11, ERROR_SUCCESS},
        BufferCase{"EnumOneByteShort", true, REG_BINARY, kTenBytes, 9, ERROR_MORE_DATA},
        BufferCase{"EnumNoBytes", true, REG_BINARY, kTenBytes, 0, ERROR_MORE_DATA},
        BufferCase{"EnumExactSize", true, REG_BINARY, kTenBytes, 10, ERROR_SUCCESS},
        BufferCase{"EnumStringHalf", true, REG_SZ, kTenChars, 5, ERROR_MORE_DATA}),
    CaseLabel<BufferCase>);

// Windows adds a NUL after a string stored without one when the buffer has
// room for it; the size it tells still counts the data alone, and it never
// writes past the buffer.
struct TerminationCase {
  const char *name;
  bool enumerate;  // RegEnumValueA instead of RegQueryValueExA
  DWORD type;
  std::string data;
  DWORD buffer;          // bytes offered, never fewer than the data
  bool nul_added;        // a NUL right after the data
  const char *wine_differs = nullptr;
};

class TerminationTest : public ApiTable<TerminationCase> {};

TEST_P(TerminationTest, AddsANulOnlyWhereItFitsAndIsMissing) {
  const TerminationCase &c = GetParam();
  ASSERT_EQ(SetValue(sandbox_.base(), "v", c.type, c.data), ERROR_SUCCESS);

  std::vector<unsigned char> memory(c.buffer + kGuardBytes, kGuard);
  DWORD size = c.buffer;
  char name[8] = {};
  DWORD name_chars = sizeof name;
  const LONG result =
      c.enumerate ? RegEnumValueA(sandbox_.base(), 0, name, &name_chars, nullptr, nullptr,
                                  memory.data(), &size)
                  : RegQueryValueExA(sandbox_.base(), "v", nullptr, nullptr, memory.data(), &size);

  ASSERT_EQ(result, ERROR_SUCCESS);
  EXPECT_EQ(size, c.data.size());
  EXPECT_EQ(std::string(memory.begin(), memory.begin() + c.data.size()), c.data);
  std::vector<unsigned char> after(memory.begin() + c.data.size(), memory.end());
  std::vector<unsigned char> expected_after(after.size(), kGuard);
  if (c.nul_added) expected_after[0] = '\0';
  EXPECT_EQ(after, expected_after) << "the bytes after the data, guard included";
}

INSTANTIATE_TEST_SUITE_P(
    Values, TerminationTest,
    testing::Values(
        TerminationCase{"QueryStringWithRoom", false, REG_SZ, "abc", 4, true},
        TerminationCase{"QueryStringWithRoomToSpare", false, REG_SZ, "abc", 64, true},
        TerminationCase{"QueryStringWithoutRoom", false, REG_SZ, "abc", 3, false},
        TerminationCase{"QueryStringAlreadyTerminated", false, REG_SZ, "abc\0"s, 64, false},
        TerminationCase{"QueryStringEndingAfterANul", false, REG_SZ, "a\0b"s, 4, true},
        TerminationCase{"QueryEmptyString", false, REG_SZ, "", 1, false},
        TerminationCase{"QueryExpandString", false, REG_EXPAND_SZ, "%x%", 4, true},
        TerminationCase{"QueryMultiStringWithoutNul", false, REG_MULTI_SZ, "one\0two"s, 8, true},
        // One NUL ends it: no second one is added to close the list.
        TerminationCase{"QueryMultiStringEndingInOneNul", false, REG_MULTI_SZ, "one\0two\0"s, 16,
                        false},
        TerminationCase{"QueryBinary", false, REG_BINARY, "abc", 4, false},
        TerminationCase{"QueryDword", false, REG_DWORD, "\x01\x02\x03\x04", 5, false},
        TerminationCase{"EnumStringWithRoom", true, REG_SZ, "abc", 4, true},
        TerminationCase{"EnumStringWithoutRoom", true, REG_SZ, "abc", 3, false},
        TerminationCase{"EnumStringAlreadyTerminated", true, REG_SZ, "abc\0"s, 5, false},
        TerminationCase{"EnumEmptyString", true, REG_SZ, "", 1, false},
        TerminationCase{"EnumExpandString", true, REG_EXPAND_SZ, "%x%", 4, true},
        TerminationCase{"EnumMultiStringWithoutNul", true, REG_MULTI_SZ, "one\0two"s, 8, true},
        TerminationCase{"EnumMultiStringEndingInOneNul", true, REG_MULTI_SZ, "one\0two\0"s, 16,
                        false},
        TerminationCase{"EnumBinary", true, REG_BINARY, "abc", 4, false}),
    CaseLabel<TerminationCase>);

struct ValueNameLengthCase {
  const char *name;
  size_t length;
  LONG expected;
  const char *wine_differs = nullptr;
};

class ValueNameLengthTest : public ApiTable<ValueNameLengthCase> {};

TEST_P(ValueNameLengthTest, IsLimitedTo16383Characters) {
  const ValueNameLengthCase &c = GetParam();
  const std::string name(c.length, 'v');
  EXPECT_EQ(SetValue(sandbox_.base(), name.c_str(), REG_SZ, "data"), c.expected);
  const Names expected_names = c.expected == ERROR_SUCCESS ? Names{name} : Names{};
  EXPECT_EQ(ValueNames(sandbox_.base()), expected_names);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueNameLengthTest,
    testing::Values(ValueNameLengthCase{"Of16383", 16383, ERROR_SUCCESS},
                    ValueNameLengthCase{"Of16384", 16384, ERROR_INVALID_PARAMETER},
                    ValueNameLengthCase{"Of20000", 20000, ERROR_INVALID_PARAMETER}),
    CaseLabel<ValueNameLengthCase>);

struct ValueNameCase {
  const char *name;
  const char *first;   // spelling the value is made with
  const char *second;  // spelling it is replaced with
  const char *lookup;  // spelling it is read with
  const char *wine_differs = nullptr;
};

class ValueNameTest : public ApiTable<ValueNameCase> {};

TEST_P(ValueNameTest, MatchesInAnyCaseAndKeepsTheFirstSpelling) {
  const ValueNameCase &c = GetParam();
  ASSERT_EQ(SetValue(sandbox_.base(), c.first, REG_SZ, "first"), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(sandbox_.base(), c.second, REG_SZ, "second"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(sandbox_.base()), Names{c.first});
  EXPECT_EQ(QueryValue(sandbox_.base(), c.lookup).data, "second");
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueNameTest,
    testing::Values(ValueNameCase{"UpperReplacesMixed", "Server", "SERVER", "server"},
                    ValueNameCase{"MixedReplacesLower", "server", "sErVeR", "SERVER"},
                    ValueNameCase{"BackslashIsPartOfAName", "Path\\Part", "PATH\\PART",
                                  "path\\part"},
                    ValueNameCase{"DigitsAndMarks", "v1.0-a_b", "V1.0-A_B", "v1.0-A_b"}),
    CaseLabel<ValueNameCase>);

struct DefaultValueCase {
  const char *name;
  const char *set_as;   // NULL or ""
  const char *read_as;  // NULL or ""
  const char *wine_differs = nullptr;
};

class DefaultValueTest : public ApiTable<DefaultValueCase> {};

TEST_P(DefaultValueTest, NullAndEmptyNameTheSameValue) {
  const DefaultValueCase &c = GetParam();
  EXPECT_EQ(QueryValue(sandbox_.base(), c.read_as).result, ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(SetValue(sandbox_.base(), c.set_as, REG_SZ, "default\0"s), ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(sandbox_.base(), c.read_as).data, "default\0"s);
  EXPECT_EQ(ValueNames(sandbox_.base()), Names{""});

  EXPECT_EQ(RegDeleteValueA(sandbox_.base(), c.read_as), ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(sandbox_.base(), c.set_as).result, ERROR_FILE_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Values, DefaultValueTest,
                         testing::Values(DefaultValueCase{"NullThenNull", nullptr, nullptr},
                                         DefaultValueCase{"NullThenEmpty", nullptr, ""},
                                         DefaultValueCase{"EmptyThenNull", "", nullptr},
                                         DefaultValueCase{"EmptyThenEmpty", "", ""}),
                         CaseLabel<DefaultValueCase>);

TEST_F(ApiTest, ReplacedValueLeavesTheOthersAsTheyWere) {
  ASSERT_EQ(SetValue(sandbox_.base(), "a", REG_BINARY, "\x01\x00\x02"s), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(sandbox_.base(), "b", REG_SZ, "old\0"s), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(sandbox_.base(), "c", REG_DWORD, "\x04\x03\x02\x01"), ERROR_SUCCESS);

  ASSERT_EQ(SetValue(sandbox_.base(), "b", REG_BINARY, PatternBytes(70000)), ERROR_SUCCESS);

  const StoredValue a = QueryValue(sandbox_.base(), "a");
  const StoredValue b = QueryValue(sandbox_.base(), "b");
  const StoredValue c = QueryValue(sandbox_.base(), "c");
  EXPECT_EQ(a.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(a.data, "\x01\x00\x02"s);
  EXPECT_EQ(b.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_TRUE(b.data == PatternBytes(70000));
  EXPECT_EQ(c.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(c.data, "\x04\x03\x02\x01");
  EXPECT_EQ(ValueNames(sandbox_.base()), (Names{"a", "b", "c"}));
}

struct DeleteValueCase {
  const char *name;
  Names existing;
  const char *value;
  LONG expected;
  Names remaining;
  const char *wine_differs = nullptr;
};

class DeleteValueTest : public ApiTable<DeleteValueCase> {};

TEST_P(DeleteValueTest, RemovesOnlyThatValue) {
  const DeleteValueCase &c = GetParam();
  ASSERT_EQ(SetValues(sandbox_.base(), c.existing), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(sandbox_.base(), c.value), c.expected);
  EXPECT_EQ(ValueNames(sandbox_.base()), c.remaining);
  for (const std::string &name : c.remaining) {
    EXPECT_EQ(QueryValue(sandbox_.base(), name.c_str()).data, name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, DeleteValueTest,
    testing::Values(
        DeleteValueCase{"OneOfSeveral", {"a", "b", "c"}, "b", ERROR_SUCCESS, {"a", "c"}},
        DeleteValueCase{"NameInOtherCase", {"Value"}, "VALUE", ERROR_SUCCESS, {}},
        DeleteValueCase{"Missing", {"a"}, "b", ERROR_FILE_NOT_FOUND, {"a"}},
        DeleteValueCase{"MissingFromEmptyKey", {}, "a", ERROR_FILE_NOT_FOUND, {}},
        DeleteValueCase{"UnsetDefault", {"a"}, nullptr, ERROR_FILE_NOT_FOUND, {"a"}}),
    CaseLabel<DeleteValueCase>);

// Calls on a key holding the value "v" = "data".
struct ArgumentCase {
  const char *name;
  LONG (*call)(HKEY key);
  LONG expected;
  const char *wine_differs = nullptr;
};

class ArgumentTest : public ApiTable<ArgumentCase> {};

TEST_P(ArgumentTest, AreCheckedBeforeAnythingIsRead) {
  ASSERT_EQ(SetValue(sandbox_.base(), "v", REG_SZ, "data"), ERROR_SUCCESS);
  EXPECT_EQ(GetParam().call(sandbox_.base()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ArgumentTest,
    testing::Values(
        ArgumentCase{"QueryWithReserved",
                     [](HKEY key) {
                       DWORD reserved = 0;
                       BYTE data[8];
                       DWORD size = sizeof data;
                       return RegQueryValueExA(key, "v", &reserved, nullptr, data, &size);
                     },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"QueryDataWithoutSize",
                     [](HKEY key) {
                       BYTE data[8];
                       return RegQueryValueExA(key, "v", nullptr, nullptr, data, nullptr);
                     },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{
            "QueryAskingNothing",
            [](HKEY key) { return RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, nullptr); },
            ERROR_SUCCESS},
        ArgumentCase{"QueryMissing",
                     [](HKEY key) {
                       DWORD size = 0;
                       return RegQueryValueExA(key, "w", nullptr, nullptr, nullptr, &size);
                     },
                     ERROR_FILE_NOT_FOUND},
        ArgumentCase{"EnumWithReserved",
                     [](HKEY key) {
                       char name[8];
                       DWORD chars = sizeof name;
                       DWORD reserved = 0;
                       return RegEnumValueA(key, 0, name, &chars, &reserved, nullptr, nullptr,
                                            nullptr);
                     },
                     ERROR_INVALID_PARAMETER},
        ArgumentCase{"EnumDataWithoutSize",
                     [](HKEY key) {
                       char name[8];
                       DWORD chars = sizeof name;
                       BYTE data[8];
                       return RegEnumValueA(key, 0, name, &chars, nullptr, nullptr, data, nullptr);
                     },
                     ERROR_INVALID_PARAMETER}),
    CaseLabel<ArgumentCase>);

#ifndef _WIN32
// Only our stand-in: Wine crashes on this call instead of answering, so it
// cannot be part of the cases both run. Windows documents no result for it.
TEST_F(ApiTest, SetWithoutDataButWithASizeIsRefused) {
  EXPECT_EQ(RegSetValueExA(sandbox_.base(), "v", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(QueryValue(sandbox_.base(), "v").result, ERROR_FILE_NOT_FOUND);
}

// Only our stand-in, whose store holds values of up to kMaxValueBytes, the
// bound reg's export and import share; Windows documents no limit but memory.
TEST_F(ApiTest, ValueAtTheStoresBoundIsKept) {
  const std::string data = PatternBytes(winreg::kMaxValueBytes);
  ASSERT_EQ(RegSetValueExA(sandbox_.base(), "v", 0, REG_BINARY,
                           reinterpret_cast<const BYTE *>(data.data()), winreg::kMaxValueBytes),
            ERROR_SUCCESS);
  EXPECT_TRUE(QueryValue(sandbox_.base(), "v").data == data);
}

// The data past the bound is never read, so its pages are never touched.
TEST_F(ApiTest, ValueLargerThanTheStoreHoldsIsRefusedAndTheOldOneKept) {
  constexpr DWORD kTooLarge = winreg::kMaxValueBytes + 1;
  ASSERT_EQ(SetValue(sandbox_.base(), "v", REG_SZ, "old"), ERROR_SUCCESS);
  const std::unique_ptr<BYTE[]> data(new BYTE[kTooLarge]);
  EXPECT_EQ(RegSetValueExA(sandbox_.base(), "v", 0, REG_BINARY, data.get(), kTooLarge),
            ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(QueryValue(sandbox_.base(), "v").data, "old");
}
#endif

}  // namespace
}  // namespace registry_tests
