// The walk down a path's folders, on real folders and links: which links it
// follows, where it stops and why, under either rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "safe_path.h"
#include "temp_store.h"

namespace {

using safe_path::FolderRule;
using safe_path::Stop;

constexpr uid_t kNobody = 65534;

std::string StopName(Stop stop) {
  switch (stop) {
    case Stop::kSystemError:
      return "system error";
    case Stop::kSymbolicLink:
      return "symbolic link";
    case Stop::kLinkOfAnotherUser:
      return "link of another user";
    case Stop::kLinkInSharedFolder:
      return "link in a shared folder";
    case Stop::kTooManyLinks:
      return "too many links";
    case Stop::kOtherOwner:
      return "other owner";
    case Stop::kWritableByOthers:
      return "writable by others";
    case Stop::kNotAFolder:
      return "not a folder";
  }
  return "?";
}

// What a walk of `path` came to, with `base` left out of the paths it names.
std::string Walk(const std::string &base, const std::string &path, FolderRule rule) {
  const auto shown = [&base](const std::string &full) {
    return full.rfind(base + "/", 0) == 0 ? full.substr(base.size() + 1) : full;
  };
  safe_path::Walked walked;
  const std::optional<safe_path::PathProblem> problem = safe_path::WalkFolders(path, rule, &walked);
  if (problem) return StopName(problem->stop) + " at " + shown(problem->path);
  std::string outcome = "reached " + shown(walked.path);
  for (const std::string &name : walked.missing) outcome += " -" + name;
  struct stat info;
  if (fstat(walked.folder.get(), &info) != 0 || info.st_ino != walked.info.st_ino) {
    outcome += " (its descriptor is another folder)";
  }
  return outcome;
}

void Folder(const std::string &path, mode_t mode = 0755) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void Link(const std::string &target, const std::string &path) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

struct WalkCase {
  const char *name;
  FolderRule rule;
  bool needs_root;  // to give something to another user
  // Makes the folders and links below `base`; the path to walk.
  std::function<std::string(const std::string &base)> make;
  std::string outcome;  // as Walk tells it
};

void PrintTo(const WalkCase &test, std::ostream *out) { *out << test.name; }

// base/real/sub, the folder the links lead to.
std::string Real(const std::string &base) {
  Folder(base + "/real");
  Folder(base + "/real/sub");
  return base + "/real";
}

const WalkCase kCases[] = {
    {"PlainFolders", FolderRule::kStrictModes, false,
     [](const std::string &b) { return Real(b) + "/sub"; }, "reached real/sub"},
    {"MissingFoldersAreNamed", FolderRule::kStrictModes, false,
     [](const std::string &b) { return Real(b) + "/x/y"; }, "reached real -x -y"},
    {"RootsLinkInRootsFolderIsFollowed", FolderRule::kStrictModes, false,
     [](const std::string &b) {
       Link(Real(b), b + "/l");
       return b + "/l/sub";
     },
     "reached real/sub"},
    {"RelativeLinkIsWalkedFromItsFolder", FolderRule::kAnyFolder, false,
     [](const std::string &b) {
       Real(b);
       Link("real", b + "/l");
       return b + "/l/sub";
     },
     "reached real/sub"},
    {"RootsLinkInAStickyFolderIsRefused", FolderRule::kAnyFolder, false,
     [](const std::string &b) {
       Folder(b + "/sticky", 01777);
       Link(Real(b), b + "/sticky/l");
       return b + "/sticky/l/sub";
     },
     "link in a shared folder at sticky/l"},
    {"RootsLinkInAStickyFolderIsRefusedStrictly", FolderRule::kStrictModes, false,
     [](const std::string &b) {
       Folder(b + "/sticky", 01777);
       Link(Real(b), b + "/sticky/l");
       return b + "/sticky/l/sub";
     },
     "link in a shared folder at sticky/l"},
    {"RootsLinkInAFolderItsGroupMayWriteIsRefused", FolderRule::kAnyFolder, false,
     [](const std::string &b) {
       Folder(b + "/group", 0775);
       Link(Real(b), b + "/group/l");
       return b + "/group/l/sub";
     },
     "link in a shared folder at group/l"},
    {"RootsLinkInAnotherUsersFolderIsRefused", FolderRule::kAnyFolder, true,
     [](const std::string &b) {
       Folder(b + "/user");
       Link(Real(b), b + "/user/l");
       EXPECT_EQ(chown((b + "/user").c_str(), kNobody, kNobody), 0);
       return b + "/user/l/sub";
     },
     "link in a shared folder at user/l"},
    {"LinkOfAnotherUserIsRefused", FolderRule::kAnyFolder, true,
     [](const std::string &b) {
       Link(Real(b), b + "/l");
       EXPECT_EQ(lchown((b + "/l").c_str(), kNobody, kNobody), 0);
       return b + "/l/sub";
     },
     "link of another user at l"},
    {"LoopOfLinks", FolderRule::kAnyFolder, false,
     [](const std::string &b) {
       Link(b + "/l2", b + "/l1");
       Link(b + "/l1", b + "/l2");
       return b + "/l1/sub";
     },
     "too many links at l1/sub"},
    {"FileOnTheWayNamesThePathAsked", FolderRule::kAnyFolder, false,
     [](const std::string &b) {
       test_support::WriteFileBytes(b + "/f", "x");
       return b + "/f/x";
     },
     "not a folder at f/x"},
    {"LastFolderIsALink", FolderRule::kStrictModes, false,
     [](const std::string &b) {
       Link(Real(b), b + "/l");
       return b + "/l";
     },
     "symbolic link at l"},
    {"LastFolderIsALinkFollowedWhenOnlyLinksAreJudged", FolderRule::kAnyFolder, false,
     [](const std::string &b) {
       Link(Real(b), b + "/l");
       return b + "/l";
     },
     "reached real"},
    {"FolderItsGroupMayWrite", FolderRule::kStrictModes, false,
     [](const std::string &b) {
       Folder(b + "/group", 0775);
       return b + "/group/x";
     },
     "writable by others at group"},
    {"FolderItsGroupMayWritePassedWhenOnlyLinksAreJudged", FolderRule::kAnyFolder, false,
     [](const std::string &b) {
       Folder(b + "/group", 0775);
       return b + "/group/x";
     },
     "reached group -x"},
    {"StickyFolderAbove", FolderRule::kStrictModes, false,
     [](const std::string &b) {
       Folder(b + "/sticky", 01777);
       Folder(b + "/sticky/own");
       return b + "/sticky/own";
     },
     "reached sticky/own"},
    {"StickyFolderLast", FolderRule::kStrictModes, false,
     [](const std::string &b) {
       Folder(b + "/sticky", 01777);
       return b + "/sticky";
     },
     "writable by others at sticky"},
    {"FolderOfAnotherUser", FolderRule::kStrictModes, true,
     [](const std::string &b) {
       Folder(b + "/user");
       EXPECT_EQ(chown((b + "/user").c_str(), kNobody, kNobody), 0);
       return b + "/user/x";
     },
     "other owner at user"},
};

class FolderWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(FolderWalk, StopsOrReachesAsItsRuleSays) {
  if (GetParam().needs_root && geteuid() != 0) GTEST_SKIP() << "needs root to give to another user";
  test_support::TempStore temp;
  const std::string base = temp.Beside("w");
  Folder(base);
  const std::string path = GetParam().make(base);

  EXPECT_EQ(Walk(base, path, GetParam().rule), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Table, FolderWalk, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WalkCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
