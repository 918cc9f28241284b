// Every way a store is refused, as each program tells it to root and to a
// user: reg reading and changing, vdr ADDRESS and kest_conf, run as
// processes, so that a remedy cannot drift from the situation it answers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "refused_store.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using test_support::MakeRefused;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::RunProcess;
using test_support::StoreRefusal;
using test_support::TempStore;

constexpr uid_t kAnotherUser = 12345;  // neither root nor the user the tests become
constexpr char kSucceeds[] = "";
constexpr char kNeedsRoot[] =
    "acesso negado; são necessários direitos de administrador (root) para alterar as "
    "configurações da máquina; execute com sudo";
// With WINREG_DIR set, which sudo drops, the remedy names the folder again.
constexpr char kNeedsRootHere[] =
    "acesso negado; são necessários direitos de administrador (root) para alterar as "
    "configurações da máquina; execute com sudo WINREG_DIR=FOLDER seguido do comando";

void Require(bool done, const char *what) {
  if (!done) throw std::runtime_error(what);
}

void StoreOneValue() {
  Require(test_support::StoreValue("SOFTWARE\\other", "v", REG_SZ, std::string("x", 2)) ==
              ERROR_SUCCESS,
          "cannot seed the store");
}

// The store's folder below a folder of its own ("PARENT"), which WINREG_DIR
// then names the way through.
std::string StoreBelowParent(const TempStore &store, mode_t mode, uid_t owner) {
  const std::string parent = store.Beside("home");
  Require(mkdir(parent.c_str(), 0755) == 0, "mkdir failed");
  setenv("WINREG_DIR", (parent + "/store").c_str(), 1);
  StoreOneValue();
  Require(chown(parent.c_str(), owner, owner) == 0 && chmod(parent.c_str(), mode) == 0,
          "cannot give the parent away");
  return parent;
}

enum class Made {
  kFolderIsALink, kFolderWritableByAll, kFolderOfAnotherUser, kFileOfAnotherUser,
  kFolderIsAFile, kFileIsAPipe, kDamagedFile, kFolderWithoutReadRight, kFileWithoutReadRight,
  kParentOfAnotherUser, kParentWithoutPassage,
  kReadOnlyFileSystem, kNoSpaceLeft, kNoInodeLeft,
};

// Makes the store so, where this process can; the parent folder it used, if any.
std::string Make(Made made, const TempStore &store) {
  switch (made) {
    case Made::kFolderIsALink: MakeRefused(StoreRefusal::kFolderIsALink, store); break;
    case Made::kFolderWritableByAll: MakeRefused(StoreRefusal::kFolderWritableByAll, store); break;
    case Made::kFolderIsAFile: MakeRefused(StoreRefusal::kFolderIsAFile, store); break;
    case Made::kDamagedFile: MakeRefused(StoreRefusal::kDamagedFile, store); break;
    case Made::kFolderOfAnotherUser:
      StoreOneValue();
      Require(chown(store.folder().c_str(), kAnotherUser, kAnotherUser) == 0, "chown failed");
      break;
    case Made::kFileOfAnotherUser:
      StoreOneValue();
      Require(chown(store.file().c_str(), kAnotherUser, kAnotherUser) == 0, "chown failed");
      break;
    case Made::kFileIsAPipe:
      StoreOneValue();
      Require(unlink(store.file().c_str()) == 0 && mkfifo(store.file().c_str(), 0644) == 0,
              "mkfifo failed");
      break;
    case Made::kFolderWithoutReadRight:
      StoreOneValue();
      Require(chmod(store.folder().c_str(), 0700) == 0, "chmod failed");
      break;
    case Made::kFileWithoutReadRight:
      StoreOneValue();
      Require(chmod(store.file().c_str(), 0600) == 0, "chmod failed");
      break;
    case Made::kParentOfAnotherUser: return StoreBelowParent(store, 0755, kAnotherUser);
    case Made::kParentWithoutPassage: return StoreBelowParent(store, 0700, 0);
    case Made::kReadOnlyFileSystem:
    case Made::kNoSpaceLeft:
    case Made::kNoInodeLeft:
      Require(mkdir(store.folder().c_str(), 0755) == 0, "mkdir failed");
      break;
  }
  return "";
}

// For a small file system of its own, mounted on the store's folder in a
// mount namespace of the run's own ("$1" the folder, "$2" reg): what makes
// it so, after the store is seeded there.
const char *MountedSetUp(Made made) {
  switch (made) {
    case Made::kReadOnlyFileSystem: return "mount -o remount,ro \"$1\"";
    case Made::kNoSpaceLeft: return "{ cat /dev/zero >\"$1/filler\" 2>/dev/null; true; }";
    case Made::kNoInodeLeft:
      return "{ { i=0; while true >\"$1/f$i\"; do i=$((i + 1)); done; } 2>/dev/null; true; }";
    default: return nullptr;
  }
}

struct RefusalCase {
  const char *name;
  Made made;
  // What reg query, and reg add, vdr and kest_conf, say after their prefix
  // (kSucceeds: they succeed); FOLDER, FILE and PARENT stand for the paths.
  std::string reading_as_root, changing_as_root, reading_as_user, changing_as_user;
};

void PrintTo(const RefusalCase &test, std::ostream *out) { *out << test.name; }

std::string Placed(std::string text, const TempStore &store, const std::string &parent) {
  const std::string folder = parent.empty() ? store.folder() : parent + "/store";
  for (const auto &[name, path] : {std::pair<std::string, std::string>{"FOLDER", folder},
                                   {"FILE", folder + "/HKEY_LOCAL_MACHINE.sqlite3"},
                                   {"PARENT", parent}}) {
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), path);
  }
  return text;
}

struct Program {
  const char *name;
  std::vector<std::string> argv;
  bool changes;
  std::string prefix;  // before the reason; the line ends with ".\n"
};

const Program kPrograms[] = {
    {"reg query", {REG_PATH, "query", "HKLM\\SOFTWARE\\other"}, false, "ERRO: "},
    {"reg add", {REG_PATH, "add", "HKLM\\SOFTWARE\\vandrel\\kest\\1.0.0", "/v", "server", "/d",
                 "novo.example", "/f"}, true, "ERRO: "},
    {"vdr", {VDR_PATH, "novo.example"}, true,
     "vdr: não foi possível gravar o endereço do servidor: "},
    {"kest_conf", {KEST_CONF_PATH}, true,
     "kest_conf: não foi possível abrir ou criar a chave "
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0: "},
};

std::string Quoted(const std::string &word) { return "'" + word + "'"; }

// Runs the program on a store made so, as root or as the user nobody.
ProcessResult RunOn(Made made, const Program &program, bool as_user, const TempStore &store) {
  const char *mounted = MountedSetUp(made);
  if (mounted == nullptr) {
    ProcessOptions options;
    options.as_nobody = as_user;
    return RunProcess(program.argv, options);
  }
  std::string command = "mount -t tmpfs -o size=256k,nr_inodes=64,mode=0755 kest \"$1\" && "
                        "\"$2\" add 'HKLM\\SOFTWARE\\other' /v v /d x /f >/dev/null && " +
                        std::string(mounted) + " && exec";
  if (as_user) command += " setpriv --reuid=65534 --regid=65534 --clear-groups --";
  for (const std::string &word : program.argv) command += " " + Quoted(word);
  return RunProcess({"/usr/bin/unshare", "--mount", "--propagation", "private", "sh", "-c",
                     command, "sh", store.folder(), REG_PATH});
}

class EveryStoreRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(EveryStoreRefusal, IsToldWithItsRemedyByEveryProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the stores and to become another user";
  const RefusalCase &test = GetParam();
  for (const bool as_user : {false, true}) {
    for (const Program &program : kPrograms) {
      SCOPED_TRACE(std::string(program.name) + (as_user ? " as a user" : " as root"));
      TempStore store;  // each run its own, since a run that succeeds changes it
      const std::string parent = Make(test.made, store);
      const std::string &expected =
          as_user ? (program.changes ? test.changing_as_user : test.reading_as_user)
                  : (program.changes ? test.changing_as_root : test.reading_as_root);

      const ProcessResult run = RunOn(test.made, program, as_user, store);

      if (expected.empty()) {
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, program.prefix + Placed(expected, store, parent) + ".\n");
      }
    }
  }
}

const std::string kLink =
    "o Registro não usa FOLDER, que é um link simbólico: ele poderia levar a um arquivo de outro "
    "dono; aponte WINREG_DIR para a pasta a que ele leva";
const std::string kWritableByAll =
    "o Registro não usa FOLDER, que outros usuários podem alterar; tire deles a permissão de "
    "escrita (sudo chmod go-w FOLDER)";
const std::string kFolderOfAnotherUser =
    "o Registro não usa FOLDER, que não pertence ao root nem a este usuário; se a pasta for mesmo "
    "do Registro, torne o root dono dela (sudo chown root:root FOLDER)";
const std::string kFileOfAnotherUser =
    "o Registro não usa FILE, que não pertence ao root nem a este usuário; se o arquivo for mesmo "
    "do Registro, torne o root dono dele (sudo chown root:root FILE)";
const std::string kNotAFolder =
    "o Registro não usa FOLDER, que não é uma pasta, como deveria ser; aponte WINREG_DIR para uma "
    "pasta";
const std::string kNotAFile =
    "o Registro não usa FILE, que não é um arquivo comum, como deveria ser; mova-o para outro "
    "lugar";
const std::string kDamaged =
    "o arquivo do Registro FILE está danificado ou não é um banco de dados do Registro; nada foi "
    "alterado nele; restaure-o de uma cópia de segurança, ou mova-o para outro lugar, crie um "
    "novo com sudo WINREG_DIR=FOLDER kest_conf e grave de novo o endereço do servidor com sudo "
    "WINREG_DIR=FOLDER vdr ENDEREÇO";
const std::string kParentOfAnotherUser =
    "o Registro não usa a pasta PARENT, que fica no caminho até a pasta do Registro e não pertence "
    "ao root nem a este usuário; aponte WINREG_DIR para uma pasta fora dela";

INSTANTIATE_TEST_SUITE_P(
    Table, EveryStoreRefusal,
    testing::Values(
        RefusalCase{"FolderIsALink", Made::kFolderIsALink, kLink, kLink, kLink, kLink},
        RefusalCase{"FolderWritableByAll", Made::kFolderWritableByAll, kWritableByAll,
                    kWritableByAll, kWritableByAll, kWritableByAll},
        RefusalCase{"FolderOfAnotherUser", Made::kFolderOfAnotherUser, kFolderOfAnotherUser,
                    kFolderOfAnotherUser, kFolderOfAnotherUser, kFolderOfAnotherUser},
        RefusalCase{"FileOfAnotherUser", Made::kFileOfAnotherUser, kFileOfAnotherUser,
                    kFileOfAnotherUser, kFileOfAnotherUser, kFileOfAnotherUser},
        RefusalCase{"FolderIsAFile", Made::kFolderIsAFile, kNotAFolder, kNotAFolder, kNotAFolder,
                    kNotAFolder},
        RefusalCase{"FileIsAPipe", Made::kFileIsAPipe, kNotAFile, kNotAFile, kNotAFile,
                    kNotAFile},
        RefusalCase{"DamagedFile", Made::kDamagedFile, kDamaged, kDamaged, kDamaged, kDamaged},
        RefusalCase{"FolderWithoutReadRight", Made::kFolderWithoutReadRight, kSucceeds, kSucceeds,
                    "acesso negado à pasta do Registro FOLDER; permita a todos lê-la (sudo "
                    "chmod 0755 FOLDER)",
                    kNeedsRootHere},
        RefusalCase{"FileWithoutReadRight", Made::kFileWithoutReadRight, kSucceeds, kSucceeds,
                    "acesso negado ao arquivo do Registro FILE; permita a todos lê-lo (sudo "
                    "chmod 0644 FILE)",
                    kNeedsRootHere},
        RefusalCase{"ParentOfAnotherUser", Made::kParentOfAnotherUser, kParentOfAnotherUser,
                    kParentOfAnotherUser, kParentOfAnotherUser, kParentOfAnotherUser},
        RefusalCase{"ParentWithoutPassage", Made::kParentWithoutPassage, kSucceeds, kSucceeds,
                    "acesso negado à pasta PARENT, no caminho até a pasta do Registro; aponte "
                    "WINREG_DIR para uma pasta fora dela",
                    kNeedsRootHere},
        RefusalCase{"ReadOnlyFileSystem", Made::kReadOnlyFileSystem, kSucceeds,
                    "a pasta do Registro FOLDER está em um sistema de arquivos somente leitura; "
                    "nada foi alterado; monte-o para leitura e gravação ou aponte WINREG_DIR "
                    "para outra pasta",
                    kSucceeds, kNeedsRootHere},
        RefusalCase{"NoSpaceLeft", Made::kNoSpaceLeft, kSucceeds,
                    "não há espaço livre no disco da pasta do Registro FOLDER; nada foi "
                    "alterado; libere espaço nesse disco e tente novamente",
                    kSucceeds, kNeedsRootHere},
        RefusalCase{"NoInodeLeft", Made::kNoInodeLeft, kSucceeds,
                    "não há inodes livres (df -i) no sistema de arquivos da pasta do Registro "
                    "FOLDER; nada foi alterado; apague arquivos de que não precisa nesse sistema "
                    "de arquivos e tente novamente",
                    kSucceeds, kNeedsRootHere}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// The machine-wide store, as sudo, pkexec and the package's scripts use it:
// WINREG_DIR unset, so no remedy may name it. /var/lib is a small file
// system of the run's own, in a mount namespace of its own.
struct MachineWideCase {
  const char *name;
  std::string set_up;  // shell commands, as root, on the empty /var/lib ("$1" is reg)
  std::string reading_as_root, changing_as_root, reading_as_user, changing_as_user;
};

void PrintTo(const MachineWideCase &test, std::ostream *out) { *out << test.name; }

const std::string kSeed =
    "env -u WINREG_DIR \"$1\" add 'HKLM\\SOFTWARE\\other' /v v /d x /f >/dev/null";

ProcessResult RunOnMachineWide(const MachineWideCase &test, const Program &program,
                               bool as_user) {
  std::string command = "mount -t tmpfs -o size=256k,mode=0755 kest /var/lib && " +
                        test.set_up + " && exec env -u WINREG_DIR";
  if (as_user) command += " setpriv --reuid=65534 --regid=65534 --clear-groups --";
  for (const std::string &word : program.argv) command += " " + Quoted(word);
  return RunProcess({"/usr/bin/unshare", "--mount", "--propagation", "private", "sh", "-c",
                     command, "sh", REG_PATH});
}

class MachineWideStoreRefusal : public testing::TestWithParam<MachineWideCase> {};

TEST_P(MachineWideStoreRefusal, IsToldWithARemedyThatNamesNoWINREG_DIR) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a /var/lib of its own";
  const MachineWideCase &test = GetParam();
  for (const bool as_user : {false, true}) {
    for (const Program &program : kPrograms) {
      SCOPED_TRACE(std::string(program.name) + (as_user ? " as a user" : " as root"));
      const std::string &expected =
          as_user ? (program.changes ? test.changing_as_user : test.reading_as_user)
                  : (program.changes ? test.changing_as_root : test.reading_as_root);

      const ProcessResult run = RunOnMachineWide(test, program, as_user);

      if (expected.empty()) {
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, program.prefix + expected + ".\n");
      }
    }
  }
}

const std::string kMachineWideLink =
    "o Registro não usa /var/lib/winreg, que é um link simbólico: ele poderia levar a um arquivo "
    "de outro dono; ponha no lugar dele a pasta a que ele leva";
const std::string kMachineWideNotAFolder =
    "o Registro não usa /var/lib/winreg, que não é uma pasta, como deveria ser; mova-o para outro "
    "lugar (a pasta é criada na próxima gravação)";
const std::string kSystemFolderOfAnotherUser =
    "o Registro não usa a pasta /var/lib, que fica no caminho até a pasta do Registro e não "
    "pertence ao root nem a este usuário; torne o root dono dela (sudo chown root:root /var/lib)";

INSTANTIATE_TEST_SUITE_P(
    Table, MachineWideStoreRefusal,
    testing::Values(
        MachineWideCase{"FolderIsALink", "mkdir -m 0755 /var/lib/real && ln -s real /var/lib/winreg",
                        kMachineWideLink, kMachineWideLink, kMachineWideLink, kMachineWideLink},
        MachineWideCase{"FolderIsAFile", ": >/var/lib/winreg", kMachineWideNotAFolder,
                        kMachineWideNotAFolder, kMachineWideNotAFolder, kMachineWideNotAFolder},
        MachineWideCase{"SystemFolderOfAnotherUser",
                        (kSeed + " && chown 12345:12345 /var/lib"),
                        kSystemFolderOfAnotherUser, kSystemFolderOfAnotherUser,
                        kSystemFolderOfAnotherUser, kSystemFolderOfAnotherUser},
        MachineWideCase{"SystemFolderWithoutPassage",
                        (kSeed + " && chmod 0700 /var/lib"), kSucceeds,
                        kSucceeds,
                        "acesso negado à pasta /var/lib, no caminho até a pasta do Registro; "
                        "permita a todos passar por ela (sudo chmod o+x /var/lib)",
                        kNeedsRoot},
        MachineWideCase{"ReadOnlyFileSystem",
                        (kSeed + " && mount -o remount,ro /var/lib"),
                        kSucceeds,
                        "a pasta do Registro /var/lib/winreg está em um sistema de arquivos "
                        "somente leitura; nada foi alterado; monte-o para leitura e gravação",
                        kSucceeds, kNeedsRoot}),
    [](const testing::TestParamInfo<MachineWideCase> &info) {
      return std::string(info.param.name);
    });

}  // namespace
