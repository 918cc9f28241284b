// What an ordinary user prepares for root's reg, case by case: a lease on a
// file root imports, terminal escapes in a file's name and content, a file
// of endless lines, and a
// root-owned link hard-linked into a shared folder (fs.protected_hardlinks=0)
// on the way to an export, an import or the store. Each loses: root's reg
// refuses at once with the true reason, prints no control byte, and leaves
// what the trap led to as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "reg_files.h"
#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"
#include "unprotected_hard_links.h"

namespace {

using namespace std::string_literals;
using test_support::ProcessResult;
using test_support::TempStore;

// A .reg file that would change the store, were it applied.
const std::string kChange =
    AnsiRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n\"v\"=\"mudado\"\n");

// Runs `step` in a child that has become the unprivileged user; its exit status.
int AsNobody(const std::function<bool()> &step) {
  const pid_t pid = fork();
  if (pid == 0) _exit(test_support::BecomeNobody() && step() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user's process that keeps a write lease on a file of its own until the
// test ends; it ignores the signal that asks it to let go.
class LeaseHolder {
 public:
  explicit LeaseHolder(const std::string &file) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      signal(SIGIO, SIG_IGN);
      alarm(30);  // bounded, should the test not stop it
      const int fd = test_support::BecomeNobody() ? open(file.c_str(), O_RDWR) : -1;
      const char held = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
      if (write(ready[1], &held, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char held = 'n';
    held_ = read(ready[0], &held, 1) == 1 && held == 'y';
    close(ready[0]);
  }
  ~LeaseHolder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  LeaseHolder(const LeaseHolder &) = delete;
  LeaseHolder &operator=(const LeaseHolder &) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// The shared sticky folder, a folder of root's with a root-only file, root's
// own link to that folder (as /var/run is to /run), and a key to export.
class Scene {
 public:
  Scene() {
    EXPECT_EQ(test_support::StoreValue("SOFTWARE\\x", "v", REG_SZ, "antes\0"s), ERROR_SUCCESS);
    EXPECT_EQ(mkdir(shared.c_str(), 0755), 0);
    EXPECT_EQ(chmod(shared.c_str(), 01777), 0);
    EXPECT_EQ(mkdir(root_folder.c_str(), 0700), 0);
    test_support::WriteFileBytes(root_file, kChange);
    EXPECT_EQ(chmod(root_file.c_str(), 0600), 0);
    EXPECT_EQ(symlink(root_folder.c_str(), root_link.c_str()), 0);
  }

  TempStore store;
  const std::string shared = store.Beside("de-todos");
  const std::string root_folder = store.Beside("pasta-do-root");
  const std::string root_file = root_folder + "/root.reg";
  const std::string root_link = store.Beside("atalho-do-root");
  // Where the user hard-links root's link.
  const std::string linked = shared + "/d";
};

struct Attack {
  const char *name;
  // Sets the trap; what must be held while root runs (or null). Skips the
  // case with the reason where the machine cannot have the trap.
  std::function<std::shared_ptr<void>(const Scene &, std::string *skip)> trap;
  std::function<std::vector<std::string>(const Scene &)> command;
  // What stderr must hold, escaped as reg shows it.
  std::function<std::string(const Scene &)> reason;
  // What the trap led to, still as it was.
  std::function<void(const Scene &)> untouched;
};

void PrintTo(const Attack &attack, std::ostream *out) { *out << attack.name; }

// A file of the user's in the shared folder.
std::string UsersFile(const Scene &scene, const std::string &name, const std::string &bytes) {
  const std::string path = scene.shared + "/" + name;
  EXPECT_EQ(AsNobody([&] {
              test_support::WriteFileBytes(path, bytes);
              return true;
            }),
            0);
  return path;
}

std::shared_ptr<void> HardLinkRootsLink(const Scene &scene, std::string *skip) {
  const test_support::UnprotectedHardLinks unprotected;
  *skip = unprotected.why_not();
  if (skip->empty()) {
    EXPECT_EQ(AsNobody([&] { return link(scene.root_link.c_str(), scene.linked.c_str()) == 0; }),
              0);
  }
  return nullptr;
}

void StoreUnchanged(const Scene &) {
  EXPECT_EQ(test_support::DumpKey("SOFTWARE\\x"),
            "[SOFTWARE\\x]\nv 1 " + test_support::Hex("antes\0"s) + "\n");
}

void RootFolderUnchanged(const Scene &scene) {
  const ProcessResult listing = test_support::RunProcess({"/bin/ls", "-A", scene.root_folder});
  EXPECT_EQ(listing.out, "root.reg\n");
  EXPECT_TRUE(test_support::ReadFileBytes(scene.root_file) == kChange);
}

const std::string kLinkInSharedFolder =
    "o caminho passa por d, um link simbólico numa pasta que outros usuários podem alterar, e "
    "reg não o segue, seja de quem for";

const Attack kAttacks[] = {
    {"ImportOfAFileUnderTheUsersWriteLease",
     [](const Scene &scene, std::string *skip) -> std::shared_ptr<void> {
       auto holder = std::make_shared<LeaseHolder>(UsersFile(scene, "reservado.reg", kChange));
       if (!holder->held()) *skip = "no write lease can be taken here";
       return holder;
     },
     [](const Scene &scene) {
       return std::vector<std::string>{"import", scene.shared + "/reservado.reg"};
     },
     [](const Scene &scene) {
       return "ERRO: não foi possível ler o arquivo " + scene.shared +
              "/reservado.reg: outro processo mantém uma reserva de escrita (lease) sobre o "
              "arquivo, e reg não espera que ele a solte";
     },
     StoreUnchanged},
    {"ImportOfAFileWithTerminalEscapesInItsNameAndContent",
     [](const Scene &scene, std::string *) -> std::shared_ptr<void> {
       UsersFile(scene, "t\x1b]2;dono\x07.reg",
                 AnsiRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n\"v\"=hex:\x1b[2J\n"));
       return nullptr;
     },
     [](const Scene &scene) {
       return std::vector<std::string>{"import", scene.shared + "/t\x1b]2;dono\x07.reg"};
     },
     [](const Scene &scene) {
       return "ERRO: o arquivo " + scene.shared +
              "/t\\x1B]2;dono\\x07.reg não pode ser importado: linha 4: \"\\x1B[2J\" não é um "
              "byte em hexadecimal";
     },
     StoreUnchanged},
    // Each line costs import far more memory than its byte: a file of the
    // byte bound's blank lines would take gigabytes of root's memory.
    {"ImportOfAFileOfEndlessBlankLines",
     [](const Scene &scene, std::string *) -> std::shared_ptr<void> {
       UsersFile(scene, "linhas.reg", "REGEDIT4\n" + std::string(4000000, '\n'));
       return nullptr;
     },
     [](const Scene &scene) {
       return std::vector<std::string>{"import", scene.shared + "/linhas.reg"};
     },
     [](const Scene &scene) {
       return "ERRO: o arquivo " + scene.shared +
              "/linhas.reg não pode ser importado: tem mais de 4000000 linhas, mais do que um "
              "arquivo .reg pode ter aqui. Nada foi alterado.";
     },
     StoreUnchanged},
    {"ExportThroughRootsLinkHardLinkedIntoTheSharedFolder", HardLinkRootsLink,
     [](const Scene &scene) {
       return std::vector<std::string>{"export", "HKLM\\SOFTWARE\\x", scene.linked + "/x.reg",
                                       "/y"};
     },
     [](const Scene &scene) {
       return "ERRO: não foi possível gravar o arquivo " + scene.linked +
              "/x.reg: " + kLinkInSharedFolder + "; nada foi exportado.";
     },
     RootFolderUnchanged},
    {"ImportThroughRootsLinkHardLinkedIntoTheSharedFolder", HardLinkRootsLink,
     [](const Scene &scene) {
       return std::vector<std::string>{"import", scene.linked + "/root.reg"};
     },
     [](const Scene &scene) {
       return "ERRO: não foi possível ler o arquivo " + scene.linked +
              "/root.reg: " + kLinkInSharedFolder + "; nada foi alterado.";
     },
     StoreUnchanged},
    {"StoreBelowRootsLinkHardLinkedIntoTheSharedFolder", HardLinkRootsLink,
     [](const Scene &) {
       return std::vector<std::string>{"add", "HKLM\\SOFTWARE\\x", "/v", "w", "/d", "y", "/f"};
     },
     [](const Scene &scene) {
       return "ERRO: o Registro não usa " + scene.linked +
              ", que é um link simbólico: ele poderia levar a um arquivo de outro dono";
     },
     RootFolderUnchanged},
};

class RootsRegAgainstATrap : public testing::TestWithParam<Attack> {};

TEST_P(RootsRegAgainstATrap, RefusesAtOnceWithTheTrueReasonAndChangesNothing) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root to become another user";
  const Attack &attack = GetParam();
  Scene scene;
  std::string skip;
  const std::shared_ptr<void> held = attack.trap(scene, &skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  // The store case: root's store is named below the user's link.
  const std::string store_folder = scene.store.folder();
  if (attack.command(scene)[0] == "add") {
    setenv("WINREG_DIR", (scene.linked + "/store").c_str(), 1);
  }
  const auto start = std::chrono::steady_clock::now();

  const ProcessResult run = RunReg(attack.command(scene));

  const auto took = std::chrono::steady_clock::now() - start;
  setenv("WINREG_DIR", store_folder.c_str(), 1);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err.find(attack.reason(scene)), 0u) << run.err;
  for (const char c : run.err) {
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "a raw control byte";
  }
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000)
      << "ms: reg waited on the user";
  attack.untouched(scene);
}

INSTANTIATE_TEST_SUITE_P(Table, RootsRegAgainstATrap, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<Attack> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
