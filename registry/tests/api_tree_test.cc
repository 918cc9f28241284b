// Deleting a whole tree of keys: RegDeleteTreeA, and the keys that stay.
#include <string>
#include <vector>

#include "registry_fixture.h"

namespace registry_tests {
namespace {

using registry_tests::operator<<;

using Paths = std::vector<std::string>;

// Below the case's key:
//   t        values v1, v2
//   t\a      value  av
//   t\a\b\c
//   t\d      value  dv
//   u
LONG MakeTree(HKEY base) {
  LONG result = CreateKeys(base, {"t\\a\\b\\c", "t\\d", "u"});
  KeyHandle key;
  if (result == ERROR_SUCCESS) result = OpenKey(base, "t", KEY_ALL_ACCESS, &key);
  if (result == ERROR_SUCCESS) result = SetValues(key.get(), {"v1", "v2"});
  if (result == ERROR_SUCCESS) result = OpenKey(base, "t\\a", KEY_ALL_ACCESS, &key);
  if (result == ERROR_SUCCESS) result = SetValues(key.get(), {"av"});
  if (result == ERROR_SUCCESS) result = OpenKey(base, "t\\d", KEY_ALL_ACCESS, &key);
  if (result == ERROR_SUCCESS) result = SetValues(key.get(), {"dv"});
  return result;
}

struct DeleteTreeCase {
  const char *name;
  const char *handle_path;  // the key the call goes through, below the case's key ("" for it)
  REGSAM access;            // of that handle
  const char *subkey;
  LONG expected;
  Paths gone;  // below the case's key, after a success
  Paths kept;
  bool emptied;  // the handle's key stays, without subkeys or values
  const char *wine_differs = nullptr;
};

class DeleteTreeTest : public ApiTable<DeleteTreeCase> {};

TEST_P(DeleteTreeTest, TakesTheWholeTreeOrNothing) {
  const DeleteTreeCase &c = GetParam();
  ASSERT_EQ(MakeTree(sandbox_.base()), ERROR_SUCCESS);
  const std::string before = DescribeTree(sandbox_.base());
  KeyHandle handle;
  ASSERT_EQ(OpenKey(sandbox_.base(), c.handle_path, c.access, &handle), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteTreeA(handle.get(), c.subkey), c.expected);
  if (c.expected != ERROR_SUCCESS) {
    EXPECT_EQ(DescribeTree(sandbox_.base()), before);
    return;
  }
  for (const std::string &path : c.gone)
    EXPECT_FALSE(KeyExists(sandbox_.base(), path.c_str())) << path;
  for (const std::string &path : c.kept)
    EXPECT_TRUE(KeyExists(sandbox_.base(), path.c_str())) << path;
  if (c.emptied) {
    KeyHandle emptied;
    ASSERT_EQ(OpenKey(sandbox_.base(), c.handle_path, KEY_READ, &emptied), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(emptied.get()), Paths{});
    EXPECT_EQ(ValueNames(emptied.get()), Paths{});
  }
}

constexpr REGSAM kEmptyingRights = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE;
const Paths kTree = {"t", "t\\a", "t\\a\\b", "t\\a\\b\\c", "t\\d"};

INSTANTIATE_TEST_SUITE_P(
    Tree, DeleteTreeTest,
    testing::Values(
        DeleteTreeCase{"Subkey", "", KEY_ALL_ACCESS, "t", ERROR_SUCCESS, kTree, {"u"}, false},
        DeleteTreeCase{"SubkeyAtTheEndOfAPath", "", KEY_ALL_ACCESS, "t\\a", ERROR_SUCCESS,
                       {"t\\a", "t\\a\\b", "t\\a\\b\\c"}, {"t", "t\\d", "u"}, false},
        DeleteTreeCase{"NameInOtherCase", "", KEY_ALL_ACCESS, "T\\A", ERROR_SUCCESS,
                       {"t\\a", "t\\a\\b", "t\\a\\b\\c"}, {"t", "t\\d"}, false},
        DeleteTreeCase{"KeyWithoutSubkeys", "", KEY_ALL_ACCESS, "t\\d", ERROR_SUCCESS, {"t\\d"},
                       {"t", "t\\a"}, false},
        // As with RegDeleteKeyA, a subkey is checked against that key's own
        // security, not against the rights of the handle it is named through.
        DeleteTreeCase{"SubkeyThroughReadHandle", "", KEY_READ, "t", ERROR_SUCCESS, kTree, {"u"},
                       false},
        DeleteTreeCase{"SubkeyThroughWriteHandle", "", KEY_WRITE, "t", ERROR_SUCCESS, kTree,
                       {"u"}, false},
        DeleteTreeCase{"MissingSubkey", "", KEY_ALL_ACCESS, "v", ERROR_FILE_NOT_FOUND, {}, {},
                       false},
        DeleteTreeCase{"BelowMissingKey", "", KEY_ALL_ACCESS, "v\\a", ERROR_FILE_NOT_FOUND, {},
                       {}, false},
        DeleteTreeCase{"LeadingBackslash", "", KEY_ALL_ACCESS, "\\t", ERROR_BAD_PATHNAME, {}, {},
                       false},
        DeleteTreeCase{"NullEmptiesTheKey", "t", KEY_ALL_ACCESS, nullptr, ERROR_SUCCESS,
                       {"t\\a", "t\\a\\b", "t\\a\\b\\c", "t\\d"}, {"t", "u"}, true},
        DeleteTreeCase{"EmptyStringEmptiesTheKey", "t", KEY_ALL_ACCESS, "", ERROR_SUCCESS,
                       {"t\\a", "t\\d"}, {"t", "u"}, true},
        DeleteTreeCase{"NullEmptiesAKeyWithValuesOnly", "t\\d", KEY_ALL_ACCESS, nullptr,
                       ERROR_SUCCESS, {}, {"t\\d"}, true},
        DeleteTreeCase{"NullWithTheRightsToListAndDeleteValues", "t", kEmptyingRights, nullptr,
                       ERROR_SUCCESS, {"t\\a", "t\\d"}, {"t"}, true},
        DeleteTreeCase{"NullThroughReadHandleOnKeyWithValuesOnly", "t\\d", KEY_READ, nullptr,
                       ERROR_ACCESS_DENIED, {}, {}, false},
        DeleteTreeCase{"NullThroughReadHandle", "t", KEY_READ, nullptr, ERROR_ACCESS_DENIED, {},
                       {}, false, kWineEmptiesPartly},
        DeleteTreeCase{"NullWithoutTheRightToDeleteValues", "t",
                       KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE, nullptr,
                       ERROR_ACCESS_DENIED, {}, {}, false, kWineEmptiesPartly}),
    CaseLabel<DeleteTreeCase>);

TEST_F(ApiTest, DeletesATreeHundredsOfLevelsDeep) {
  ASSERT_EQ(CreateChain(sandbox_.base(), "deep", 300), ERROR_SUCCESS);
  ASSERT_EQ(CreateKeys(sandbox_.base(), {"beside"}), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(sandbox_.base(), "deep"), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(sandbox_.base()), Paths{"beside"});
}

TEST_F(ApiTest, DeletedKeyTakesItsValuesAndSubkeysAlong) {
  ASSERT_EQ(MakeTree(sandbox_.base()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(sandbox_.base(), "t"), ERROR_SUCCESS);

  DWORD disposition = 0;
  KeyHandle key;
  ASSERT_EQ(CreateKey(sandbox_.base(), "t", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(DescribeTree(key.get()), "");
}

// One call through a handle into the deleted tree.
using Operation = LONG (*)(HKEY key);

struct HandleIntoDeletedTreeCase {
  const char *name;
  Operation operation;
  LONG expected;
  const char *wine_differs = nullptr;
};

class HandleIntoDeletedTreeTest : public ApiTable<HandleIntoDeletedTreeCase> {};

TEST_P(HandleIntoDeletedTreeTest, AnswersThatTheKeyIsDeleted) {
  ASSERT_EQ(MakeTree(sandbox_.base()), ERROR_SUCCESS);
  std::vector<KeyHandle> handles;
  for (const char *path : {"t", "t\\a", "t\\a\\b\\c", "t\\d"}) {
    handles.emplace_back();
    ASSERT_EQ(OpenKey(sandbox_.base(), path, KEY_ALL_ACCESS, &handles.back()), ERROR_SUCCESS);
  }
  ASSERT_EQ(RegDeleteTreeA(sandbox_.base(), "t"), ERROR_SUCCESS);

  for (KeyHandle &handle : handles)
    EXPECT_EQ(GetParam().operation(handle.get()), GetParam().expected);
  EXPECT_EQ(SubkeyNames(sandbox_.base()), Paths{"u"});
}

INSTANTIATE_TEST_SUITE_P(
    Tree, HandleIntoDeletedTreeTest,
    testing::Values(
        HandleIntoDeletedTreeCase{"Set",
                                  [](HKEY key) { return SetValue(key, "v", REG_SZ, "x"); },
                                  ERROR_KEY_DELETED},
        HandleIntoDeletedTreeCase{"Query",
                                  [](HKEY key) { return QueryValue(key, "av").result; },
                                  ERROR_KEY_DELETED},
        HandleIntoDeletedTreeCase{"EnumSubkey",
                                  [](HKEY key) {
                                    char name[16];
                                    DWORD chars = sizeof name;
                                    return RegEnumKeyExA(key, 0, name, &chars, nullptr, nullptr,
                                                         nullptr, nullptr);
                                  },
                                  ERROR_KEY_DELETED},
        HandleIntoDeletedTreeCase{"Create",
                                  [](HKEY key) {
                                    KeyHandle made;
                                    return CreateKey(key, "new", &made);
                                  },
                                  ERROR_KEY_DELETED},
        HandleIntoDeletedTreeCase{"DeleteTreeOfItsOwn",
                                  [](HKEY key) { return RegDeleteTreeA(key, nullptr); },
                                  ERROR_KEY_DELETED},
        HandleIntoDeletedTreeCase{"DeleteTreeBelow",
                                  [](HKEY key) { return RegDeleteTreeA(key, "b"); },
                                  ERROR_KEY_DELETED}),
    CaseLabel<HandleIntoDeletedTreeCase>);

#ifndef _WIN32
// Only our stand-in: on Windows no program may make a key right under
// HKEY_LOCAL_MACHINE, Wine lets one be deleted, and trying a real hive there
// would take its subkeys first.
struct HiveCase {
  const char *name;
  LONG (*call)(HKEY hive);  // the handle is to HKEY_LOCAL_MACHINE\hive
  LONG expected;
  const char *wine_differs = nullptr;
};

class HiveTest : public ApiTable<HiveCase> {};

// The hive has a value and no subkeys: only its being a hive keeps it.
TEST_P(HiveTest, StaysWhateverTheCall) {
  const HiveCase &c = GetParam();
  KeyHandle hive;
  ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "hive", &hive), ERROR_SUCCESS);
  ASSERT_EQ(SetValues(hive.get(), {"v"}), ERROR_SUCCESS);
  const std::string root_before = DescribeTree(HKEY_LOCAL_MACHINE);

  EXPECT_EQ(c.call(hive.get()), c.expected);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "hive"));
  if (c.expected == ERROR_SUCCESS) {
    EXPECT_EQ(ValueNames(hive.get()), Paths{});
  } else {
    EXPECT_EQ(DescribeTree(HKEY_LOCAL_MACHINE), root_before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tree, HiveTest,
    testing::Values(
        HiveCase{"DeleteKeyByName", [](HKEY) { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "hive"); },
                 ERROR_ACCESS_DENIED},
        HiveCase{"DeleteKeyThroughItsHandle", [](HKEY hive) { return RegDeleteKeyA(hive, ""); },
                 ERROR_ACCESS_DENIED},
        HiveCase{"DeleteTreeByName",
                 [](HKEY) { return RegDeleteTreeA(HKEY_LOCAL_MACHINE, "HIVE"); },
                 ERROR_ACCESS_DENIED},
        HiveCase{"EmptyTheRoot", [](HKEY) { return RegDeleteTreeA(HKEY_LOCAL_MACHINE, nullptr); },
                 ERROR_ACCESS_DENIED},
        HiveCase{"EmptyTheHive", [](HKEY hive) { return RegDeleteTreeA(hive, nullptr); },
                 ERROR_SUCCESS}),
    CaseLabel<HiveCase>);
#endif

}  // namespace
}  // namespace registry_tests
