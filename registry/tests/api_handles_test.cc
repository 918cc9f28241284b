// What a handle allows: its rights, and what happens once it is closed,
// was never valid, or its key was deleted.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "registry_fixture.h"

namespace registry_tests {
namespace {

using registry_tests::operator<<;

using Names = std::vector<std::string>;

// One call through a handle to a key holding the value "v" and the subkey "sub".
using Operation = LONG (*)(HKEY key);

LONG SetV(HKEY key) { return SetValue(key, "v", REG_SZ, "changed"); }
LONG DeleteV(HKEY key) { return RegDeleteValueA(key, "v"); }
LONG QueryV(HKEY key) {
  BYTE data[64];
  DWORD size = sizeof data;
  return RegQueryValueExA(key, "v", nullptr, nullptr, data, &size);
}
LONG EnumValue(HKEY key) {
  char name[16];
  DWORD chars = sizeof name;
  return RegEnumValueA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
}
LONG EnumSubkey(HKEY key) {
  char name[16];
  DWORD chars = sizeof name;
  return RegEnumKeyExA(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
}
LONG CreateNew(HKEY key) {
  KeyHandle made;
  return CreateKey(key, "new", &made);
}
LONG OpenSub(HKEY key) {
  KeyHandle opened;
  return OpenKey(key, "sub", KEY_READ, &opened);
}
LONG OpenItself(HKEY key) {
  KeyHandle opened;
  return OpenKey(key, nullptr, KEY_READ, &opened);
}
LONG DeleteSub(HKEY key) { return RegDeleteKeyA(key, "sub"); }
LONG DeleteSubTree(HKEY key) { return RegDeleteTreeA(key, "sub"); }
LONG EmptyItself(HKEY key) { return RegDeleteTreeA(key, nullptr); }
LONG Close(HKEY key) { return RegCloseKey(key); }

// Makes "target" below `base` with the value "v" = "old" and the subkey "sub".
LONG MakeTarget(HKEY base) {
  KeyHandle target;
  LONG result = CreateKey(base, "target", &target);
  if (result == ERROR_SUCCESS) result = SetValue(target.get(), "v", REG_SZ, "old");
  if (result == ERROR_SUCCESS) result = CreateKeys(target.get(), {"sub"});
  return result;
}

struct RightsCase {
  const char *name;
  REGSAM access;
  Operation operation;
  LONG expected;
  const char *wine_differs = nullptr;
};

class RightsTest : public ApiTable<RightsCase> {};

TEST_P(RightsTest, AllowOnlyWhatTheHandleWasOpenedFor) {
  const RightsCase &c = GetParam();
  ASSERT_EQ(MakeTarget(sandbox_.base()), ERROR_SUCCESS);
  KeyHandle key;
  ASSERT_EQ(OpenKey(sandbox_.base(), "target", c.access, &key), ERROR_SUCCESS);

  EXPECT_EQ(c.operation(key.get()), c.expected);
  if (c.expected == ERROR_ACCESS_DENIED) {
    KeyHandle target;
    ASSERT_EQ(OpenKey(sandbox_.base(), "target", KEY_READ, &target), ERROR_SUCCESS);
    EXPECT_EQ(QueryValue(target.get(), "v").data, "old");
    EXPECT_EQ(SubkeyNames(target.get()), Names{"sub"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handles, RightsTest,
    testing::Values(
        RightsCase{"ReadCannotSet", KEY_READ, SetV, ERROR_ACCESS_DENIED},
        RightsCase{"ReadCannotDeleteValue", KEY_READ, DeleteV, ERROR_ACCESS_DENIED},
        RightsCase{"ReadQueries", KEY_READ, QueryV, ERROR_SUCCESS},
        RightsCase{"ReadEnumeratesValues", KEY_READ, EnumValue, ERROR_SUCCESS},
        RightsCase{"ReadEnumeratesSubkeys", KEY_READ, EnumSubkey, ERROR_SUCCESS},
        // Making and deleting subkeys is checked against the key's own
        // security, not against the rights of the handle they go through.
        RightsCase{"ReadCreatesSubkey", KEY_READ, CreateNew, ERROR_SUCCESS},
        RightsCase{"ReadDeletesSubkey", KEY_READ, DeleteSub, ERROR_SUCCESS},
        RightsCase{"ReadDeletesTreeOfSubkey", KEY_READ, DeleteSubTree, ERROR_SUCCESS},
        // Emptying goes through the handle, which must list and delete values.
        RightsCase{"ReadCannotEmptyItsKey", KEY_READ, EmptyItself, ERROR_ACCESS_DENIED,
                   kWineEmptiesPartly},
        RightsCase{"AllEmptiesItsKey", KEY_ALL_ACCESS, EmptyItself, ERROR_SUCCESS},
        RightsCase{"WriteCannotEmptyItsKey", KEY_WRITE, EmptyItself, ERROR_ACCESS_DENIED},
        RightsCase{"WriteCannotQuery", KEY_WRITE, QueryV, ERROR_ACCESS_DENIED},
        RightsCase{"WriteCannotEnumerateValues", KEY_WRITE, EnumValue, ERROR_ACCESS_DENIED},
        RightsCase{"WriteCannotEnumerateSubkeys", KEY_WRITE, EnumSubkey, ERROR_ACCESS_DENIED},
        RightsCase{"WriteSets", KEY_WRITE, SetV, ERROR_SUCCESS},
        RightsCase{"WriteDeletesValue", KEY_WRITE, DeleteV, ERROR_SUCCESS},
        RightsCase{"WriteCreatesSubkey", KEY_WRITE, CreateNew, ERROR_SUCCESS},
        RightsCase{"QueryValueQueries", KEY_QUERY_VALUE, QueryV, ERROR_SUCCESS},
        RightsCase{"QueryValueEnumeratesValues", KEY_QUERY_VALUE, EnumValue, ERROR_SUCCESS},
        RightsCase{"QueryValueCannotEnumerateSubkeys", KEY_QUERY_VALUE, EnumSubkey,
                   ERROR_ACCESS_DENIED},
        RightsCase{"QueryValueCannotSet", KEY_QUERY_VALUE, SetV, ERROR_ACCESS_DENIED},
        RightsCase{"SetValueSets", KEY_SET_VALUE, SetV, ERROR_SUCCESS},
        RightsCase{"SetValueCannotQuery", KEY_SET_VALUE, QueryV, ERROR_ACCESS_DENIED},
        RightsCase{"EnumerateSubkeysEnumerates", KEY_ENUMERATE_SUB_KEYS, EnumSubkey, ERROR_SUCCESS},
        RightsCase{"EnumerateSubkeysCannotQuery", KEY_ENUMERATE_SUB_KEYS, QueryV,
                   ERROR_ACCESS_DENIED}),
    CaseLabel<RightsCase>);

enum class BadHandle { kClosed, kNull, kMadeUp };

struct BadHandleCase {
  std::string name;
  BadHandle handle;
  Operation operation;
  const char *wine_differs = nullptr;
};

std::vector<BadHandleCase> BadHandleCases() {
  const std::vector<std::pair<const char *, Operation>> operations = {{"Set", SetV},
                                                                      {"Query", QueryV},
                                                                      {"DeleteValue", DeleteV},
                                                                      {"EnumValue", EnumValue},
                                                                      {"EnumSubkey", EnumSubkey},
                                                                      {"Create", CreateNew},
                                                                      {"Open", OpenSub},
                                                                      {"DeleteKey", DeleteSub},
                                                                      {"DeleteTree", DeleteSubTree},
                                                                      {"EmptyTree", EmptyItself},
                                                                      {"Close", Close}};
  const std::vector<std::pair<const char *, BadHandle>> handles = {
      {"Closed", BadHandle::kClosed}, {"Null", BadHandle::kNull}, {"MadeUp", BadHandle::kMadeUp}};
  std::vector<BadHandleCase> cases;
  for (const auto &handle : handles) {
    for (const auto &operation : operations) {
      cases.push_back(
          {std::string(operation.first) + "On" + handle.first, handle.second, operation.second});
    }
  }
  return cases;
}

class BadHandleTest : public ApiTable<BadHandleCase> {};

TEST_P(BadHandleTest, IsAnInvalidHandle) {
  const BadHandleCase &c = GetParam();
  ASSERT_EQ(MakeTarget(sandbox_.base()), ERROR_SUCCESS);
  HKEY key = nullptr;
  switch (c.handle) {
    case BadHandle::kClosed:
      ASSERT_EQ(RegOpenKeyExA(sandbox_.base(), "target", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
      ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
      break;
    case BadHandle::kNull:
      break;
    case BadHandle::kMadeUp:
      key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x0BADF00C));
      break;
  }
  EXPECT_EQ(c.operation(key), ERROR_INVALID_HANDLE);

  KeyHandle target;
  ASSERT_EQ(OpenKey(sandbox_.base(), "target", KEY_READ, &target), ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(target.get(), "v").data, "old");
  EXPECT_EQ(SubkeyNames(target.get()), Names{"sub"});
}

INSTANTIATE_TEST_SUITE_P(Handles, BadHandleTest, testing::ValuesIn(BadHandleCases()),
                         CaseLabel<BadHandleCase>);

struct DeletedKeyCase {
  const char *name;
  Operation operation;
  LONG expected;
  const char *wine_differs = nullptr;
};

class DeletedKeyTest : public ApiTable<DeletedKeyCase> {};

TEST_P(DeletedKeyTest, HandleToAKeyDeletedMeanwhile) {
  KeyHandle victim;
  ASSERT_EQ(CreateKey(sandbox_.base(), "victim", &victim), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(victim.get(), "v", REG_SZ, "old"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(sandbox_.base(), "victim"), ERROR_SUCCESS);

  const LONG result = GetParam().operation(victim.get());
  if (GetParam().operation == Close) victim.release();
  EXPECT_EQ(result, GetParam().expected);
  EXPECT_EQ(SubkeyNames(sandbox_.base()), Names{});
}

INSTANTIATE_TEST_SUITE_P(
    Handles, DeletedKeyTest,
    testing::Values(DeletedKeyCase{"Set", SetV, ERROR_KEY_DELETED},
                    DeletedKeyCase{"Query", QueryV, ERROR_KEY_DELETED},
                    DeletedKeyCase{"DeleteValue", DeleteV, ERROR_KEY_DELETED},
                    DeletedKeyCase{"EnumValue", EnumValue, ERROR_KEY_DELETED},
                    DeletedKeyCase{"EnumSubkey", EnumSubkey, ERROR_KEY_DELETED},
                    DeletedKeyCase{"Create", CreateNew, ERROR_KEY_DELETED},
                    DeletedKeyCase{"OpenSubkey", OpenSub, ERROR_KEY_DELETED},
                    DeletedKeyCase{"OpenItself", OpenItself, ERROR_KEY_DELETED},
                    DeletedKeyCase{"DeleteTree", DeleteSubTree, ERROR_KEY_DELETED},
                    DeletedKeyCase{"EmptyTree", EmptyItself, ERROR_KEY_DELETED},
                    DeletedKeyCase{"Close", Close, ERROR_SUCCESS}),
    CaseLabel<DeletedKeyCase>);

TEST_F(ApiTest, KeyMadeAgainIsNotTheDeletedOne) {
  KeyHandle old_key;
  ASSERT_EQ(CreateKey(sandbox_.base(), "victim", &old_key), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(old_key.get(), "v", REG_SZ, "old"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(sandbox_.base(), "victim"), ERROR_SUCCESS);

  KeyHandle new_key;
  DWORD disposition = 0;
  ASSERT_EQ(CreateKey(sandbox_.base(), "victim", &new_key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(QueryValue(new_key.get(), "v").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetV(old_key.get()), ERROR_KEY_DELETED);
  EXPECT_EQ(QueryValue(new_key.get(), "v").result, ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace registry_tests
