// Making, opening and deleting keys: paths, names, limits, dispositions.
#include <cstdint>
#include <string>
#include <vector>

#include "registry_fixture.h"

namespace registry_tests {
namespace {

using registry_tests::operator<<;

using Paths = std::vector<std::string>;

struct CreatePathCase {
  const char *name;
  Paths existing;  // made before the call
  const char *path;
  DWORD disposition;
  Paths listed;     // the base's subkeys afterwards, spelled as enumeration gives them
  Paths reachable;  // paths that open afterwards
  const char *wine_differs = nullptr;
};

class CreatePathTest : public ApiTable<CreatePathCase> {};

TEST_P(CreatePathTest, MakesWhatIsMissingAndSaysSo) {
  const CreatePathCase &c = GetParam();
  ASSERT_EQ(CreateKeys(sandbox_.base(), c.existing), ERROR_SUCCESS);

  KeyHandle key;
  DWORD disposition = 0;
  ASSERT_EQ(CreateKey(sandbox_.base(), c.path, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, c.disposition);
  EXPECT_EQ(SubkeyNames(sandbox_.base()), c.listed);
  for (const std::string &path : c.reachable)
    EXPECT_TRUE(KeyExists(sandbox_.base(), path.c_str())) << path;

  // The handle is to the key the path names.
  ASSERT_EQ(SetValue(key.get(), "mark", REG_SZ, "here"), ERROR_SUCCESS);
  KeyHandle again;
  ASSERT_EQ(OpenKey(sandbox_.base(), c.path, KEY_READ, &again), ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(again.get(), "mark").data, "here");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreatePathTest,
    testing::Values(
        CreatePathCase{"OneKey", {}, "a", REG_CREATED_NEW_KEY, {"a"}, {"a"}},
        CreatePathCase{"EveryMissingKeyOfAPath",
                       {},
                       "a\\b\\c",
                       REG_CREATED_NEW_KEY,
                       {"a"},
                       {"a", "a\\b", "a\\b\\c"}},
        CreatePathCase{"MissingTailOfAPath",
                       {"a"},
                       "a\\b\\c",
                       REG_CREATED_NEW_KEY,
                       {"a"},
                       {"a\\b", "a\\b\\c"}},
        CreatePathCase{"ExistingKey", {"a\\b"}, "a\\b", REG_OPENED_EXISTING_KEY, {"a"}, {"a\\b"}},
        CreatePathCase{"ExistingKeyInOtherCase",
                       {"Alpha\\Beta"},
                       "ALPHA\\beta",
                       REG_OPENED_EXISTING_KEY,
                       {"Alpha"},
                       {"alpha\\BETA"}},
        CreatePathCase{"NewKeyBelowOneInOtherCase",
                       {"Alpha"},
                       "ALPHA\\Beta",
                       REG_CREATED_NEW_KEY,
                       {"Alpha"},
                       {"Alpha\\Beta"}},
        CreatePathCase{"EmptyPathIsTheKeyItself",
                       {"a"},
                       "",
                       REG_OPENED_EXISTING_KEY,
                       {"a"},
                       {},
                       "Wine 8 reports REG_CREATED_NEW_KEY for the key that was already there"},
        CreatePathCase{"SlashIsPartOfAName", {}, "a/b", REG_CREATED_NEW_KEY, {"a/b"}, {"a/b"}},
        CreatePathCase{
            "DotsAreNames", {}, "a\\..\\.", REG_CREATED_NEW_KEY, {"a"}, {"a\\..", "a\\..\\."}},
        CreatePathCase{
            "SpacesArePartOfAName", {}, " a b ", REG_CREATED_NEW_KEY, {" a b "}, {" a b "}},
        CreatePathCase{"TrailingBackslash", {}, "a\\b\\", REG_CREATED_NEW_KEY, {"a"}, {"a\\b"}},
        CreatePathCase{"DoubleBackslash", {}, "a\\\\b", REG_CREATED_NEW_KEY, {"a"}, {"a\\b"}}),
    CaseLabel<CreatePathCase>);

enum class PathCall { kCreate, kOpen, kDelete };

LONG CallWithPath(PathCall call, HKEY parent, const char *path) {
  KeyHandle key;
  switch (call) {
    case PathCall::kCreate:
      return CreateKey(parent, path, &key);
    case PathCall::kOpen:
      return OpenKey(parent, path, KEY_READ, &key);
    case PathCall::kDelete:
      return RegDeleteKeyA(parent, path);
  }
  return ERROR_SUCCESS;
}

struct BadPathCase {
  const char *name;
  PathCall call;
  bool from_root;  // HKEY_LOCAL_MACHINE itself instead of the case's key
  const char *path;
  LONG expected;
  const char *wine_differs = nullptr;
};

class BadPathTest : public ApiTable<BadPathCase> {};

TEST_P(BadPathTest, IsRefusedAndChangesNothing) {
  const BadPathCase &c = GetParam();
  ASSERT_EQ(CreateKeys(sandbox_.base(), {"a\\b"}), ERROR_SUCCESS);
  const HKEY parent = c.from_root ? HKEY_LOCAL_MACHINE : sandbox_.base();

  EXPECT_EQ(CallWithPath(c.call, parent, c.path), c.expected);
  EXPECT_EQ(SubkeyNames(sandbox_.base()), Paths{"a"});
  EXPECT_TRUE(KeyExists(sandbox_.base(), "a\\b"));
}

constexpr char kWineTakesLongKeyNames[] =
    "Wine 8 makes keys with names longer than the documented 255 characters";
const std::string kName256(256, 'n');
const std::string kPathWithName256 = "a\\" + kName256;

INSTANTIATE_TEST_SUITE_P(
    Paths, BadPathTest,
    testing::Values(
        BadPathCase{"CreateLeadingBackslash", PathCall::kCreate, false, "\\c", ERROR_BAD_PATHNAME},
        BadPathCase{"CreateLeadingBackslashOfExisting", PathCall::kCreate, false, "\\a\\b",
                    ERROR_BAD_PATHNAME},
        BadPathCase{"CreateBackslashAlone", PathCall::kCreate, false, "\\", ERROR_BAD_PATHNAME},
        BadPathCase{"CreateLeadingBackslashFromRoot", PathCall::kCreate, true, "\\SOFTWARE",
                    ERROR_BAD_PATHNAME},
        BadPathCase{"OpenLeadingBackslash", PathCall::kOpen, false, "\\a", ERROR_BAD_PATHNAME},
        BadPathCase{"OpenLeadingBackslashFromRoot", PathCall::kOpen, true, "\\SOFTWARE",
                    ERROR_BAD_PATHNAME},
        BadPathCase{"DeleteLeadingBackslash", PathCall::kDelete, false, "\\a\\b",
                    ERROR_BAD_PATHNAME},
        BadPathCase{"CreateName256", PathCall::kCreate, false, kName256.c_str(),
                    ERROR_INVALID_PARAMETER, kWineTakesLongKeyNames},
        BadPathCase{"CreateName256BelowExisting", PathCall::kCreate, false,
                    kPathWithName256.c_str(), ERROR_INVALID_PARAMETER, kWineTakesLongKeyNames}),
    CaseLabel<BadPathCase>);

TEST_F(ApiTest, KeyNameOf255CharactersIsKeptWhole) {
  const std::string name(255, 'k');
  const std::string path = "a\\" + name;
  KeyHandle key;
  ASSERT_EQ(CreateKey(sandbox_.base(), path.c_str(), &key), ERROR_SUCCESS);
  KeyHandle parent;
  ASSERT_EQ(OpenKey(sandbox_.base(), "a", KEY_READ, &parent), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(parent.get()), Paths{name});
}

TEST_F(ApiTest, KeyMadeThroughAHandleOpensByItsPathFromTheRoot) {
  ASSERT_EQ(CreateKeys(sandbox_.base(), {"x\\y"}), ERROR_SUCCESS);
  const std::string path = sandbox_.path() + "\\X\\Y";
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path.c_str()));
}

struct OpenMissingCase {
  const char *name;
  const char *path;
  const char *wine_differs = nullptr;
};

class OpenMissingTest : public ApiTable<OpenMissingCase> {};

TEST_P(OpenMissingTest, FailsAndClearsTheHandle) {
  ASSERT_EQ(CreateKeys(sandbox_.base(), {"a"}), ERROR_SUCCESS);
  HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(RegOpenKeyExA(sandbox_.base(), GetParam().path, 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(SubkeyNames(sandbox_.base()), Paths{"a"});
}

INSTANTIATE_TEST_SUITE_P(Open, OpenMissingTest,
                         testing::Values(OpenMissingCase{"Key", "b"},
                                         OpenMissingCase{"KeyBelowExisting", "a\\b"},
                                         OpenMissingCase{"KeyBelowMissing", "b\\c"}),
                         CaseLabel<OpenMissingCase>);

struct NoSubkeyCase {
  const char *name;
  const char *subkey;  // NULL or ""
  const char *wine_differs = nullptr;
};

const std::vector<NoSubkeyCase> kNoSubkeyCases = {{"Null", nullptr}, {"Empty", ""}};

class OpenNoSubkeyTest : public ApiTable<NoSubkeyCase> {};

TEST_P(OpenNoSubkeyTest, GivesANewHandleToTheSameKey) {
  KeyHandle second;
  ASSERT_EQ(OpenKey(sandbox_.base(), GetParam().subkey, KEY_ALL_ACCESS, &second), ERROR_SUCCESS);
  EXPECT_NE(second.get(), sandbox_.base());
  ASSERT_EQ(SetValue(second.get(), "through", REG_SZ, "second"), ERROR_SUCCESS);
  EXPECT_EQ(QueryValue(sandbox_.base(), "through").data, "second");

  second.out();  // closing it leaves the first one working
  EXPECT_EQ(QueryValue(sandbox_.base(), "through").data, "second");
}

INSTANTIATE_TEST_SUITE_P(Open, OpenNoSubkeyTest, testing::ValuesIn(kNoSubkeyCases),
                         CaseLabel<NoSubkeyCase>);

class OpenRootNoSubkeyTest : public ApiTable<NoSubkeyCase> {};

TEST_P(OpenRootNoSubkeyTest, GivesTheRootItself) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, GetParam().subkey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(key, HKEY_LOCAL_MACHINE);
}

INSTANTIATE_TEST_SUITE_P(Open, OpenRootNoSubkeyTest, testing::ValuesIn(kNoSubkeyCases),
                         CaseLabel<NoSubkeyCase>);

struct DeleteKeyCase {
  const char *name;
  Paths existing;
  const char *subkey;
  LONG expected;
  Paths gone;  // paths that no longer open
  Paths kept;  // paths that still open
  const char *wine_differs = nullptr;
};

class DeleteKeyTest : public ApiTable<DeleteKeyCase> {};

TEST_P(DeleteKeyTest, RemovesOnlyAKeyWithoutSubkeys) {
  const DeleteKeyCase &c = GetParam();
  ASSERT_EQ(CreateKeys(sandbox_.base(), c.existing), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(sandbox_.base(), c.subkey), c.expected);
  for (const std::string &path : c.gone)
    EXPECT_FALSE(KeyExists(sandbox_.base(), path.c_str())) << path;
  for (const std::string &path : c.kept)
    EXPECT_TRUE(KeyExists(sandbox_.base(), path.c_str())) << path;
  EXPECT_EQ(SetValue(sandbox_.base(), "still", REG_SZ, "here"), ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Delete, DeleteKeyTest,
    testing::Values(
        DeleteKeyCase{"Leaf", {"a", "b"}, "a", ERROR_SUCCESS, {"a"}, {"b"}},
        DeleteKeyCase{"LeafAtTheEndOfAPath", {"a\\b"}, "a\\b", ERROR_SUCCESS, {"a\\b"}, {"a"}},
        DeleteKeyCase{"NameInOtherCase", {"Key"}, "KEY", ERROR_SUCCESS, {"Key"}, {}},
        DeleteKeyCase{"KeyWithSubkeys", {"a\\b"}, "a", ERROR_ACCESS_DENIED, {}, {"a", "a\\b"}},
        DeleteKeyCase{"MissingKey", {"a"}, "b", ERROR_FILE_NOT_FOUND, {}, {"a"}},
        DeleteKeyCase{"KeyBelowMissing", {"a"}, "b\\c", ERROR_FILE_NOT_FOUND, {}, {"a"}},
        DeleteKeyCase{"NullSubkey", {"a"}, nullptr, ERROR_INVALID_PARAMETER, {}, {"a"}}),
    CaseLabel<DeleteKeyCase>);

TEST_F(ApiTest, DeletingWithAnEmptySubkeyRemovesTheKeyOfTheHandle) {
  KeyHandle key;
  ASSERT_EQ(CreateKey(sandbox_.base(), "a", &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key.get(), ""), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(sandbox_.base(), "a"));
}

TEST_F(ApiTest, DeletedKeyTakesItsValuesAlong) {
  KeyHandle key;
  ASSERT_EQ(CreateKey(sandbox_.base(), "a", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetValue(key.get(), "v", REG_SZ, "old"), ERROR_SUCCESS);
  key.out();
  ASSERT_EQ(RegDeleteKeyA(sandbox_.base(), "a"), ERROR_SUCCESS);

  DWORD disposition = 0;
  ASSERT_EQ(CreateKey(sandbox_.base(), "a", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(QueryValue(key.get(), "v").result, ERROR_FILE_NOT_FOUND);
}

#ifndef _WIN32
// Microsoft documents a tree 512 levels deep at most, but no result code for
// going deeper, and Wine sets no limit: only our stand-in answers here, with a
// code of its own, for too deep is not too long a name. The case's base lies
// 3 levels down (SOFTWARE\winreg-tests\<case>).
std::string PathOfLevels(size_t levels) {
  std::string path = "k";
  for (size_t i = 1; i < levels; ++i) path += "\\k";
  return path;
}

TEST_F(ApiTest, TheTreeGrowsTo512LevelsAndNoDeeper) {
  const std::string deepest = PathOfLevels(512 - 3);
  KeyHandle key;
  ASSERT_EQ(CreateKey(sandbox_.base(), deepest.c_str(), &key), ERROR_SUCCESS);

  KeyHandle too_deep;
  EXPECT_EQ(CreateKey(key.get(), "one_more", &too_deep), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(CreateKey(sandbox_.base(), PathOfLevels(600).c_str(), &too_deep),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_TRUE(SubkeyNames(key.get()).empty());
}
#endif

}  // namespace
}  // namespace registry_tests
