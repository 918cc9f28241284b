// Enumerating subkeys and values: order, the end, name buffers, and walks
// while the key changes.
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "registry_fixture.h"

namespace registry_tests {
namespace {

using registry_tests::operator<<;

using Names = std::vector<std::string>;

constexpr char kGuard = '#';
constexpr size_t kGuardChars = 16;

constexpr char kValuesSortedByWine[] =
    "Wine 8 enumerates values sorted by name; Windows keeps the order they were made in";

struct OrderCase {
  const char *name;
  bool values;
  LONG (*build)(HKEY key);
  Names expected;
  const char *wine_differs = nullptr;
};

class OrderTest : public ApiTable<OrderCase> {};

TEST_P(OrderTest, EnumerationGivesEachEntryOnceInItsPlace) {
  const OrderCase &c = GetParam();
  ASSERT_EQ(c.build(sandbox_.base()), ERROR_SUCCESS);
  EXPECT_EQ(c.values ? ValueNames(sandbox_.base()) : SubkeyNames(sandbox_.base()), c.expected);
}

// The documentation promises no order for subkeys; Wine sorts them by name
// compared in lower case, so marks sort between digits and letters.
LONG MakeSubkeys(HKEY key) {
  return CreateKeys(key, {"b", "_u", "C", "a", "{x", "B2", "10", "9", "[x", "Z", "`x", "^x"});
}
LONG MakeValues(HKEY key) { return SetValues(key, {"zeta", "Alpha", "mid"}); }
LONG ReplaceAValue(HKEY key) {
  const LONG result = SetValues(key, {"c", "a", "b"});
  return result == ERROR_SUCCESS ? SetValue(key, "A", REG_DWORD, "\x01\x02\x03\x04") : result;
}
LONG DeleteAndRemakeAValue(HKEY key) {
  LONG result = SetValues(key, {"a", "b", "c"});
  if (result == ERROR_SUCCESS) result = RegDeleteValueA(key, "a");
  return result == ERROR_SUCCESS ? SetValues(key, {"a"}) : result;
}

INSTANTIATE_TEST_SUITE_P(Enum, OrderTest,
                         testing::Values(OrderCase{"SubkeysByNameInAnyCase",
                                                   false,
                                                   MakeSubkeys,
                                                   {"10", "9", "[x", "^x", "_u", "`x", "a", "b",
                                                    "B2", "C", "Z", "{x"}},
                                         OrderCase{"ValuesInTheOrderMade",
                                                   true,
                                                   MakeValues,
                                                   {"zeta", "Alpha", "mid"},
                                                   kValuesSortedByWine},
                                         OrderCase{"ReplacedValueKeepsItsPlace",
                                                   true,
                                                   ReplaceAValue,
                                                   {"c", "a", "b"},
                                                   kValuesSortedByWine},
                                         OrderCase{"ValueMadeAgainComesLast",
                                                   true,
                                                   DeleteAndRemakeAValue,
                                                   {"b", "c", "a"},
                                                   kValuesSortedByWine}),
                         CaseLabel<OrderCase>);

struct PastTheEndCase {
  const char *name;
  bool values;
  size_t count;  // entries made
  DWORD index;
  const char *wine_differs = nullptr;
};

class PastTheEndTest : public ApiTable<PastTheEndCase> {};

TEST_P(PastTheEndTest, SaysThereAreNoMoreItems) {
  const PastTheEndCase &c = GetParam();
  Names entries;
  for (size_t i = 0; i < c.count; ++i) entries.push_back("e" + std::to_string(i));
  ASSERT_EQ(c.values ? SetValues(sandbox_.base(), entries) : CreateKeys(sandbox_.base(), entries),
            ERROR_SUCCESS);

  char name[16] = {};
  DWORD chars = sizeof name;
  const LONG result = c.values ? RegEnumValueA(sandbox_.base(), c.index, name, &chars, nullptr,
                                               nullptr, nullptr, nullptr)
                               : RegEnumKeyExA(sandbox_.base(), c.index, name, &chars, nullptr,
                                               nullptr, nullptr, nullptr);
  EXPECT_EQ(result, ERROR_NO_MORE_ITEMS);
}

INSTANTIATE_TEST_SUITE_P(Enum, PastTheEndTest,
                         testing::Values(PastTheEndCase{"NoSubkeys", false, 0, 0},
                                         PastTheEndCase{"AfterLastSubkey", false, 3, 3},
                                         PastTheEndCase{"FarAfterLastSubkey", false, 3, 1000},
                                         PastTheEndCase{"NoValues", true, 0, 0},
                                         PastTheEndCase{"AfterLastValue", true, 3, 3},
                                         PastTheEndCase{"FarAfterLastValue", true, 3, 1000}),
                         CaseLabel<PastTheEndCase>);

struct NameBufferCase {
  const char *name;
  bool values;
  size_t length;  // of the one entry's name
  DWORD chars;    // characters offered, the NUL included
  LONG expected;
  const char *wine_differs = nullptr;
};

class NameBufferTest : public ApiTable<NameBufferCase> {};

TEST_P(NameBufferTest, NeedsRoomForTheNulAndNeverWritesPastIt) {
  const NameBufferCase &c = GetParam();
  const std::string entry(c.length, 'n');
  ASSERT_EQ(c.values ? SetValues(sandbox_.base(), {entry}) : CreateKeys(sandbox_.base(), {entry}),
            ERROR_SUCCESS);

  std::vector<char> buffer(c.chars + kGuardChars, kGuard);
  DWORD chars = c.chars;
  DWORD type = REG_NONE;
  DWORD size = 0;
  const LONG result = c.values ? RegEnumValueA(sandbox_.base(), 0, buffer.data(), &chars, nullptr,
                                               &type, nullptr, &size)
                               : RegEnumKeyExA(sandbox_.base(), 0, buffer.data(), &chars, nullptr,
                                               nullptr, nullptr, nullptr);
  EXPECT_EQ(result, c.expected);
  if (c.values) {  // told whether the name fits or not
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, entry.size());
  }
  for (size_t i = c.chars; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kGuard) << "character " << i << " past a buffer of " << c.chars;
  }
  if (c.expected == ERROR_SUCCESS) {
    EXPECT_EQ(chars, c.length);
    EXPECT_EQ(std::string(buffer.data(), c.length + 1), entry + '\0');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Enum, NameBufferTest,
    testing::Values(
        NameBufferCase{"SubkeyWithRoomForNul", false, 6, 7, ERROR_SUCCESS},
        NameBufferCase{"SubkeyWithoutRoomForNul", false, 6, 6, ERROR_MORE_DATA},
        NameBufferCase{"SubkeyIntoOneChar", false, 6, 1, ERROR_MORE_DATA},
        NameBufferCase{"SubkeyOf255WithRoomForNul", false, 255, 256, ERROR_SUCCESS},
        NameBufferCase{"SubkeyOf255WithoutRoomForNul", false, 255, 255, ERROR_MORE_DATA},
        NameBufferCase{"ValueWithRoomForNul", true, 6, 7, ERROR_SUCCESS},
        NameBufferCase{"ValueWithoutRoomForNul", true, 6, 6, ERROR_MORE_DATA},
        NameBufferCase{"ValueIntoOneChar", true, 6, 1, ERROR_MORE_DATA},
        NameBufferCase{"ValueOf16383WithRoomForNul", true, 16383, 16384, ERROR_SUCCESS},
        NameBufferCase{"ValueOf16383WithoutRoomForNul", true, 16383, 16383, ERROR_MORE_DATA}),
    CaseLabel<NameBufferCase>);

// Enumeration while the key changes between steps: each step on the same
// handle answers what a fresh handle answers at that index then, neither
// skipping nor repeating against the key as it now is.
struct Entry {
  LONG result;
  std::string name;
  bool operator==(const Entry &other) const {
    return result == other.result && name == other.name;
  }
};

std::ostream &operator<<(std::ostream &out, const Entry &entry) {
  return out << entry.result << " \"" << entry.name << "\"";
}

Entry EntryAt(HKEY key, bool values, DWORD index) {
  char name[64];
  DWORD chars = sizeof name;
  const LONG result =
      values ? RegEnumValueA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr)
             : RegEnumKeyExA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
  return {result, result == ERROR_SUCCESS ? std::string(name, chars) : ""};
}

LONG Make(HKEY key, bool values, const std::string &name) {
  return values ? SetValue(key, name.c_str(), REG_SZ, name) : CreateKeys(key, {name});
}

LONG Remove(HKEY key, bool values, const std::string &name) {
  return values ? RegDeleteValueA(key, name.c_str()) : RegDeleteKeyA(key, name.c_str());
}

// What happens to the key before step `step`; `previous` is the name the step
// before gave. A missing entry to delete is not a failure.
using Change = LONG (*)(HKEY key, bool values, DWORD step, const std::string &previous);

constexpr DWORD kStepsThatAdd = 5;  // so that the walk ends

LONG Nothing(HKEY, bool, DWORD, const std::string &) { return ERROR_SUCCESS; }
LONG AddBefore(HKEY key, bool values, DWORD step, const std::string &) {
  return step < kStepsThatAdd ? Make(key, values, "a" + std::to_string(step)) : ERROR_SUCCESS;
}
LONG AddAfter(HKEY key, bool values, DWORD step, const std::string &) {
  return step < kStepsThatAdd ? Make(key, values, "z" + std::to_string(step)) : ERROR_SUCCESS;
}
LONG DeletePrevious(HKEY key, bool values, DWORD, const std::string &previous) {
  if (previous.empty()) return ERROR_SUCCESS;
  const LONG result = Remove(key, values, previous);
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}
LONG DeleteAhead(HKEY key, bool values, DWORD step, const std::string &) {
  const LONG result = Remove(key, values, "e" + std::to_string(step + 2));
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}
// A value made again goes last; subkeys keep their place.
LONG RemakePrevious(HKEY key, bool values, DWORD step, const std::string &previous) {
  const LONG result = DeletePrevious(key, values, step, previous);
  return result != ERROR_SUCCESS || previous.empty() ? result : Make(key, values, previous);
}
LONG EveryOtherStep(HKEY key, bool values, DWORD step, const std::string &previous) {
  if (step % 2 == 1) return ERROR_SUCCESS;
  const LONG result = AddBefore(key, values, step, previous);
  return result != ERROR_SUCCESS ? result : DeleteAhead(key, values, step, previous);
}

struct WalkCase {
  std::string name;
  bool values;
  bool through_other_handle;  // the change goes through another handle to the key
  Change change;
  const char *wine_differs = nullptr;
};

std::vector<WalkCase> WalkCases() {
  const std::vector<std::pair<const char *, Change>> changes = {
      {"Unchanged", Nothing},          {"AddedBefore", AddBefore},
      {"AddedAfter", AddAfter},        {"PreviousDeleted", DeletePrevious},
      {"DeletedAhead", DeleteAhead},   {"PreviousMadeAgain", RemakePrevious},
      {"ChangedEveryOtherStep", EveryOtherStep}};
  std::vector<WalkCase> cases;
  for (const bool values : {false, true}) {
    for (const bool other : {false, true}) {
      for (const auto &change : changes) {
        cases.push_back({std::string(values ? "Values" : "Subkeys") + change.first +
                             (other ? "ThroughAnotherHandle" : "ThroughTheSameHandle"),
                         values, other, change.second});
      }
    }
  }
  return cases;
}

class WalkWhileChangingTest : public ApiTable<WalkCase> {};

TEST_P(WalkWhileChangingTest, EachStepAnswersWhatAFreshHandleAnswers) {
  const WalkCase &c = GetParam();
  Names entries;
  for (int i = 0; i < 12; ++i) entries.push_back("e" + std::to_string(i));
  ASSERT_EQ(c.values ? SetValues(sandbox_.base(), entries) : CreateKeys(sandbox_.base(), entries),
            ERROR_SUCCESS);
  KeyHandle walker;
  ASSERT_EQ(OpenKey(sandbox_.base(), nullptr, KEY_ALL_ACCESS, &walker), ERROR_SUCCESS);
  KeyHandle other;
  ASSERT_EQ(OpenKey(sandbox_.base(), nullptr, KEY_ALL_ACCESS, &other), ERROR_SUCCESS);
  const HKEY changed = c.through_other_handle ? other.get() : walker.get();

  std::string previous;
  for (DWORD step = 0; step < 40; ++step) {
    ASSERT_EQ(c.change(changed, c.values, step, previous), ERROR_SUCCESS) << "step " << step;
    const Entry got = EntryAt(walker.get(), c.values, step);
    KeyHandle fresh;
    ASSERT_EQ(OpenKey(sandbox_.base(), nullptr, KEY_READ, &fresh), ERROR_SUCCESS);
    ASSERT_EQ(got, EntryAt(fresh.get(), c.values, step)) << "step " << step;
    if (got.result == ERROR_NO_MORE_ITEMS) return;
    previous = got.name;
  }
  FAIL() << "the walk did not end";
}

INSTANTIATE_TEST_SUITE_P(Enum, WalkWhileChangingTest, testing::ValuesIn(WalkCases()),
                         CaseLabel<WalkCase>);

TEST_F(ApiTest, WalkGoesOnFromAnyIndexAndAgainFromTheStart) {
  ASSERT_EQ(CreateKeys(sandbox_.base(), {"c", "a", "b", "d"}), ERROR_SUCCESS);
  const std::vector<std::pair<DWORD, const char *>> steps = {
      {0, "a"}, {1, "b"}, {3, "d"}, {2, "c"}, {0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}};
  for (const auto &step : steps) {
    EXPECT_EQ(EntryAt(sandbox_.base(), false, step.first), (Entry{ERROR_SUCCESS, step.second}))
        << "index " << step.first;
  }
  EXPECT_EQ(EntryAt(sandbox_.base(), false, 4).result, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(EntryAt(sandbox_.base(), false, 0), (Entry{ERROR_SUCCESS, "a"}));
}

#ifndef _WIN32
// Only our stand-in: another process is another connection to the store,
// whose changes the walk must notice as well as its own.
TEST_F(ApiTest, WalkNoticesAChangeMadeByAnotherProcess) {
  ASSERT_EQ(CreateKeys(sandbox_.base(), {"b", "d", "f"}), ERROR_SUCCESS);
  KeyHandle walker;
  ASSERT_EQ(OpenKey(sandbox_.base(), nullptr, KEY_READ, &walker), ERROR_SUCCESS);
  ASSERT_EQ(EntryAt(walker.get(), false, 0), (Entry{ERROR_SUCCESS, "b"}));

  const pid_t child = fork();
  if (child == 0) {
    HKEY key = nullptr;
    LONG result =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, sandbox_.path().c_str(), 0, KEY_ALL_ACCESS, &key);
    if (result == ERROR_SUCCESS) result = CreateKeys(key, {"a", "c"});
    if (result == ERROR_SUCCESS) result = RegDeleteKeyA(key, "d");
    _exit(result == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(EntryAt(walker.get(), false, 1), (Entry{ERROR_SUCCESS, "b"}));
  EXPECT_EQ(EntryAt(walker.get(), false, 2), (Entry{ERROR_SUCCESS, "c"}));
  EXPECT_EQ(EntryAt(walker.get(), false, 3), (Entry{ERROR_SUCCESS, "f"}));
  EXPECT_EQ(EntryAt(walker.get(), false, 4).result, ERROR_NO_MORE_ITEMS);
}
#endif

}  // namespace
}  // namespace registry_tests
