// Names another user planted where root exports or imports, in a folder
// every user may write (as /tmp): refused with the reason, and what they
// point to left byte-identical, with its mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "reg_files.h"
#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using namespace std::string_literals;
using test_support::ProcessResult;
using test_support::TempStore;

constexpr char kVictimBytes[] = "o arquivo do root, que ninguém mais pode ler\n";

// Runs `plant` in a child process that has become the unprivileged user; its exit status.
int AsNobody(const std::function<void()> &plant) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!test_support::BecomeNobody()) _exit(126);
    plant();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sticky folder every user may write, the root file a planted name
// points to, and a key to export.
class PlantedFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x", "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
    ASSERT_EQ(mkdir(shared_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
    test_support::WriteFileBytes(victim_, kVictimBytes);
    ASSERT_EQ(chmod(victim_.c_str(), 0600), 0);
  }

  void ExpectVictimUntouched() const {
    EXPECT_EQ(test_support::ReadFileBytes(victim_), kVictimBytes);
    struct stat info;
    ASSERT_EQ(lstat(victim_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);
  }

  TempStore store_;
  const std::string shared_ = store_.Beside("de-todos");
  const std::string victim_ = store_.Beside("vitima");
  const std::string target_ = shared_ + "/saida.reg";
};

struct Plant {
  const char *name;
  // What the user puts at `target`, given the root file.
  std::function<int(const std::string &target, const std::string &victim)> plant;
  const char *reason;
};

void PrintTo(const Plant &test, std::ostream *out) { *out << test.name; }

const Plant kExportPlants[] = {
    {"LinkToARootFile",
     [](const std::string &t, const std::string &v) { return symlink(v.c_str(), t.c_str()); },
     "é um link simbólico, e reg não segue links"},
    {"LinkToADevice",
     [](const std::string &t, const std::string &) { return symlink("/dev/null", t.c_str()); },
     "é um link simbólico, e reg não segue links"},
    {"LinkToAMissingFile",
     [](const std::string &t, const std::string &v) {
       return symlink((v + "-nova").c_str(), t.c_str());
     },
     "é um link simbólico, e reg não segue links"},
    {"Fifo", [](const std::string &t, const std::string &) { return mkfifo(t.c_str(), 0666); },
     "é um pipe (FIFO), não um arquivo comum"},
};

class RegExportOntoAPlantedName : public PlantedFiles, public testing::WithParamInterface<Plant> {};

TEST_P(RegExportOntoAPlantedName, IsRefusedAndTheVictimKept) {
  ASSERT_EQ(AsNobody([&] { _exit(GetParam().plant(target_, victim_) == 0 ? 0 : 1); }), 0);
  struct stat planted;
  ASSERT_EQ(lstat(target_.c_str(), &planted), 0);

  const ProcessResult run = RunReg({"export", "HKLM\\SOFTWARE\\x", target_, "/y"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível gravar o arquivo " + target_ + ": " +
                         GetParam().reason + "; nada foi exportado.\n");
  ExpectVictimUntouched();
  EXPECT_NE(access((victim_ + "-nova").c_str(), F_OK), 0) << "the link's target was created";
  struct stat now;
  ASSERT_EQ(lstat(target_.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode, planted.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Table, RegExportOntoAPlantedName, testing::ValuesIn(kExportPlants),
                         [](const testing::TestParamInfo<Plant> &info) {
                           return std::string(info.param.name);
                         });

// The user swaps the name between a FIFO and a link to the root file as fast
// as it can while root exports onto it again and again: each export is
// refused or puts a new file at the name, and never writes through it.
TEST_F(PlantedFiles, ExportOntoANameSwappedBetweenAFifoAndALink) {
  const pid_t swapper = fork();
  if (swapper == 0) {
    if (!test_support::BecomeNobody()) _exit(126);
    alarm(20);  // bounded, should the test not stop it
    const std::string fifo = shared_ + "/fifo";
    const std::string link = shared_ + "/link";
    for (;;) {
      mkfifo(fifo.c_str(), 0666);
      rename(fifo.c_str(), target_.c_str());
      symlink(victim_.c_str(), link.c_str());
      rename(link.c_str(), target_.c_str());
    }
  }
  // At least 40 rounds, and on until one met the swapped name (at most 400).
  int refused = 0;
  for (int round = 0; round < 400 && (round < 40 || refused == 0); ++round) {
    const ProcessResult run = RunReg({"export", "HKLM\\SOFTWARE\\x", target_, "/y"});
    if (run.exit_status == 0) continue;
    ++refused;
    EXPECT_EQ(run.exit_status, 1);
    const bool named = run.err.find("é um pipe (FIFO)") != std::string::npos ||
                       run.err.find("é um link simbólico") != std::string::npos;
    EXPECT_TRUE(named) << run.err;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_GT(refused, 0);
  ExpectVictimUntouched();
  EXPECT_EQ(store_.ListingBeside().find(".reg-export-"), std::string::npos);
}

// A .reg file of root's that would change the store, which the user points a link at.
const std::string kRootRegFile =
    AnsiRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n\"v\"=\"mudado pelo link\"\n");

// A folder of root's, that the user points a link in the shared folder at.
class PlantedFolderLink : public PlantedFiles {
 protected:
  void SetUp() override {
    PlantedFiles::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(mkdir(root_folder_.c_str(), 0700), 0);
    test_support::WriteFileBytes(root_file_, kVictimBytes);
    ASSERT_EQ(chmod(root_file_.c_str(), 0600), 0);
    ASSERT_EQ(AsNobody([&] { _exit(symlink(root_folder_.c_str(), link_.c_str()) == 0 ? 0 : 1); }),
              0);
  }

  const std::string root_folder_ = store_.Beside("pasta-do-root");
  const std::string root_file_ = root_folder_ + "/saida.reg";
  const std::string link_ = shared_ + "/pasta";
  const std::string through_link_ = link_ + "/saida.reg";
  const std::string planted_ = "o caminho passa por pasta, um link simbólico de outro usuário, e "
                               "reg não o segue";
};

TEST_F(PlantedFolderLink, ExportThroughItIsRefusedAndRootsFileKept) {
  const ProcessResult run = RunReg({"export", "HKLM\\SOFTWARE\\x", through_link_, "/y"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível gravar o arquivo " + through_link_ + ": " + planted_ +
                         "; nada foi exportado.\n");
  EXPECT_EQ(test_support::ReadFileBytes(root_file_), kVictimBytes);
  const ProcessResult new_file =
      RunReg({"export", "HKLM\\SOFTWARE\\x", link_ + "/nova.reg", "/y"});
  EXPECT_EQ(new_file.exit_status, 1);
  EXPECT_NE(access((root_folder_ + "/nova.reg").c_str(), F_OK), 0) << "made in root's folder";
}

TEST_F(PlantedFolderLink, ImportThroughItIsRefusedAndChangesNothing) {
  test_support::WriteFileBytes(root_file_, kRootRegFile);
  const std::string before = store_.FileBytes();

  const ProcessResult run = RunReg({"import", through_link_});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível ler o arquivo " + through_link_ + ": " + planted_ +
                         "; nada foi alterado.\n");
  EXPECT_TRUE(store_.FileBytes() == before) << "root's file was applied";
}

// A link root itself made is root's to follow.
TEST_F(PlantedFolderLink, ALinkOfRootsOwnIsFollowed) {
  const std::string own_link = store_.Beside("atalho-do-root");
  ASSERT_EQ(symlink(root_folder_.c_str(), own_link.c_str()), 0);

  const ProcessResult run = RunReg({"export", "HKLM\\SOFTWARE\\x", own_link + "/nova.reg", "/y"});

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(test_support::ReadFileBytes(root_folder_ + "/nova.reg"), "");
}

// In the shared folder even root's own link is not followed: any user could
// have hard-linked it there (fs.protected_hardlinks=0), so its owner tells
// nothing.
TEST_F(PlantedFolderLink, ALinkOfRootsOwnInTheSharedFolderIsNotFollowed) {
  const std::string roots_link = shared_ + "/do-root";
  ASSERT_EQ(symlink(root_folder_.c_str(), roots_link.c_str()), 0);

  const ProcessResult run =
      RunReg({"export", "HKLM\\SOFTWARE\\x", roots_link + "/nova.reg", "/y"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível gravar o arquivo " + roots_link +
                         "/nova.reg: o caminho passa por do-root, um link simbólico numa pasta que "
                         "outros usuários podem alterar, e reg não o segue, seja de quem for; nada "
                         "foi exportado.\n");
  EXPECT_NE(access((root_folder_ + "/nova.reg").c_str(), F_OK), 0) << "made in root's folder";
}

// In the shared folder a file another user made stays that user's: root does
// not replace it, nor hand the user a file root wrote.
TEST_F(PlantedFiles, ExportOntoAnotherUsersFileInTheSharedFolderIsRefused) {
  ASSERT_EQ(AsNobody([&] {
              test_support::WriteFileBytes(target_, "do usuário\n");
              _exit(chmod(target_.c_str(), 0666) == 0 ? 0 : 1);
            }),
            0);

  const ProcessResult run = RunReg({"export", "HKLM\\SOFTWARE\\x", target_, "/y"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível gravar o arquivo " + target_ +
                         ": pertence a outro usuário, em uma pasta que outros podem alterar, e reg "
                         "não o substitui; nada foi exportado.\n");
  EXPECT_EQ(test_support::ReadFileBytes(target_), "do usuário\n");
}

const Plant kImportPlants[] = {
    {"LinkToARootFile",
     [](const std::string &t, const std::string &v) { return symlink(v.c_str(), t.c_str()); },
     "é um link simbólico, e reg não segue links"},
    {"LinkToEndlessZeros",
     [](const std::string &t, const std::string &) { return symlink("/dev/zero", t.c_str()); },
     "é um link simbólico, e reg não segue links"},
    {"FifoWithoutAWriter",
     [](const std::string &t, const std::string &) { return mkfifo(t.c_str(), 0666); },
     "é um pipe (FIFO), não um arquivo comum"},
};

class RegImportOfAPlantedName : public PlantedFiles, public testing::WithParamInterface<Plant> {};

TEST_P(RegImportOfAPlantedName, IsRefusedAndChangesNothing) {
  test_support::WriteFileBytes(victim_, kRootRegFile);
  ASSERT_EQ(AsNobody([&] { _exit(GetParam().plant(target_, victim_) == 0 ? 0 : 1); }), 0);
  const std::string before = store_.FileBytes();

  const ProcessResult run = RunReg({"import", target_});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível ler o arquivo " + target_ + ": " + GetParam().reason +
                         "; nada foi alterado.\n");
  EXPECT_TRUE(store_.FileBytes() == before) << "the store was changed";
}

INSTANTIATE_TEST_SUITE_P(Table, RegImportOfAPlantedName, testing::ValuesIn(kImportPlants),
                         [](const testing::TestParamInfo<Plant> &info) {
                           return std::string(info.param.name);
                         });

struct Unreadable {
  const char *name;
  std::function<std::string(const TempStore &store)> make;  // the path import is given
  const char *reason;
};

void PrintTo(const Unreadable &test, std::ostream *out) { *out << test.name; }

const Unreadable kUnreadable[] = {
    {"EndlessZeros", [](const TempStore &) { return "/dev/zero"s; },
     "é um dispositivo, não um arquivo comum"},
    {"FileAboveTheBound",
     [](const TempStore &store) {
       // Sparse: it takes no room on the disk.
       const std::string path = store.Beside("grande.reg");
       test_support::WriteFileBytes(path, "REGEDIT4\r\n");
       if (truncate(path.c_str(), (256 << 20) + 1) != 0) return ""s;
       return path;
     },
     "tem mais de 256 MB, mais do que um arquivo .reg pode ter aqui"},
};

class RegImportOf : public testing::TestWithParam<Unreadable> {};

// Refused before any of it is read: no memory goes to it, and it ends at once.
TEST_P(RegImportOf, IsRefusedBeforeReadingIt) {
  TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x", "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
  const std::string path = GetParam().make(store);
  ASSERT_FALSE(path.empty());
  const std::string before = store.FileBytes();

  const ProcessResult run = RunReg({"import", path});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível ler o arquivo " + path + ": " + GetParam().reason +
                         "; nada foi alterado.\n");
  EXPECT_TRUE(store.FileBytes() == before) << "the store was changed";
}

INSTANTIATE_TEST_SUITE_P(Table, RegImportOf, testing::ValuesIn(kUnreadable),
                         [](const testing::TestParamInfo<Unreadable> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
