// Stores reg must not change: a damaged file, and a store the user may only read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "reg_files.h"
#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using test_support::ProcessResult;
using test_support::TempStore;

const std::string kKest = std::string("HKLM\\") + kKestKey;

constexpr char kImportedFile[] = "{a .reg file every user may read}";
constexpr char kExportedFile[] = "{a file in a folder every user may write}";

// The command with its files made beside the store: the .reg file to import,
// and a sticky folder every user may write (as /tmp) to export into.
std::vector<std::string> WithFiles(std::vector<std::string> command, const TempStore &store) {
  for (std::string &arg : command) {
    if (arg == kImportedFile) {
      arg = store.Beside("kest.reg");
      test_support::WriteFileBytes(
          arg, AnsiRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0]\n"
                           "\"server\"=\"novo.example\"\n"));
      chmod(arg.c_str(), 0644);
    } else if (arg == kExportedFile) {
      mkdir(store.Beside("de-todos").c_str(), 0755);
      chmod(store.Beside("de-todos").c_str(), 01777);
      arg = store.Beside("de-todos/saída.reg");
    }
  }
  return command;
}

// Every kind of command, each one that would change the store forced with /f
// but one per operation left to ask.
const std::vector<std::string> kEveryCommand[] = {
    {"query", "HKLM"},
    {"query", "HKLM\\SOFTWARE", "/s"},
    {"query", kKest, "/v", "server"},
    {"query", "HKLM\\SOFTWARE", "/s", "/ve"},
    {"add", "HKLM\\SOFTWARE\\novo"},
    {"add", kKest, "/v", "server", "/d", "novo.example", "/f"},
    {"add", kKest, "/v", "server", "/d", "novo.example"},
    {"delete", kKest, "/v", "server", "/f"},
    {"delete", kKest, "/va", "/f"},
    {"delete", "HKLM\\SOFTWARE\\vandrel", "/f"},
    {"delete", "HKLM\\SOFTWARE\\vandrel"},
    {"export", "HKLM\\SOFTWARE", kExportedFile},
    {"import", kImportedFile},
};

bool Changes(const std::vector<std::string> &command) {
  return command[0] != "query" && command[0] != "export";
}

// A store of several pages, made by reg itself so that this process never
// holds it open.
std::string RealStoreBytes() {
  TempStore store;
  for (int i = 0; i < 12; ++i) {
    const ProcessResult run = RunReg(
        {"add", "HKLM\\SOFTWARE\\k" + std::to_string(i), "/v", "v", "/d", std::string(3000, 'x')});
    EXPECT_EQ(run.exit_status, 0) << run.err;
  }
  return store.FileBytes();
}

std::string Garbage(size_t size) {
  std::mt19937 random(2024);
  std::string bytes(size, '\0');
  for (char &byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

enum class Damage { kGarbage, kTruncated, kOverwrittenPage };

std::string Damaged(Damage damage) {
  static const std::string real = RealStoreBytes();
  constexpr size_t kPage = 4096;
  switch (damage) {
    case Damage::kGarbage:
      return Garbage(8 * kPage);
    case Damage::kTruncated:
      return real.substr(0, 2 * kPage);
    case Damage::kOverwrittenPage:  // the keys table's page, which every command reads
      return real.substr(0, kPage) + Garbage(kPage) + real.substr(2 * kPage);
  }
  return "";
}

void PrintTo(Damage damage, std::ostream *out) {
  *out << (damage == Damage::kGarbage     ? "garbage"
           : damage == Damage::kTruncated ? "truncated store"
                                          : "store with a page overwritten");
}

class RegOnADamagedStore
    : public testing::TestWithParam<std::tuple<Damage, std::vector<std::string>>> {};

TEST_P(RegOnADamagedStore, SaysSoAndLeavesTheFileByteIdentical) {
  // Made first: making it uses a store of its own, named by WINREG_DIR meanwhile.
  const std::string damaged = Damaged(std::get<0>(GetParam()));
  TempStore store;
  ASSERT_EQ(mkdir(store.folder().c_str(), 0755), 0);
  test_support::WriteFileBytes(store.file(), damaged);

  const ProcessResult run = RunReg(WithFiles(std::get<1>(GetParam()), store));

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ERRO: o arquivo do Registro " + store.file() +
                         " está danificado ou não é um banco de dados do Registro; nada foi alterado "
                         "nele; restaure-o de uma cópia de segurança, ou mova-o para outro lugar, "
                         "crie um novo com sudo WINREG_DIR=" + store.folder() +
                         " kest_conf e grave de novo o endereço do servidor com sudo WINREG_DIR=" +
                         store.folder() + " vdr ENDEREÇO.\n");
  EXPECT_TRUE(store.FileBytes() == damaged) << "the damaged file was changed";
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, RegOnADamagedStore,
                         testing::Combine(testing::Values(Damage::kGarbage, Damage::kTruncated,
                                                          Damage::kOverwrittenPage),
                                          testing::ValuesIn(kEveryCommand)));

class RegAsAnUnprivilegedUser : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RegAsAnUnprivilegedUser, ReadsButChangesNothing) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root to become another user";
  TempStore store;
  SeedStore();
  const std::string bytes_before = store.FileBytes();
  const std::string tree_before = test_support::DumpKey("SOFTWARE");
  test_support::ProcessOptions as_nobody;
  as_nobody.as_nobody = true;

  const ProcessResult run = RunReg(WithFiles(GetParam(), store), as_nobody);

  if (Changes(GetParam())) {
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "ERRO: acesso negado; são necessários direitos de administrador (root) para alterar "
              "as configurações da máquina; execute com sudo WINREG_DIR=" + store.folder() +
                  " seguido do comando.\n");
  } else {
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const bool exported = GetParam()[0] == "export";
    EXPECT_NE(run.out.find(exported ? "concluída com êxito" : "HKEY_LOCAL_MACHINE"),
              std::string::npos)
        << run.out;
  }
  EXPECT_TRUE(store.FileBytes() == bytes_before) << "the store file was changed";
  EXPECT_EQ(test_support::DumpKey("SOFTWARE"), tree_before);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, RegAsAnUnprivilegedUser, testing::ValuesIn(kEveryCommand));

TEST(RegAsAnUnprivilegedUser, SeesWhatRootStored) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root to become another user";
  TempStore store;
  SeedStore();
  test_support::ProcessOptions as_nobody;
  as_nobody.as_nobody = true;

  const ProcessResult run = RunReg({"query", kKest, "/v", "server"}, as_nobody);

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0\n"
            "    server    REG_SZ    kest.example\n\n");
}

// A store folder or file that someone else could have put or changed is not
// used; reg names it and says why.
enum class Refusal {
  kFolderIsALink,
  kFolderWritableByAll,
  kFolderOfAnotherUser,
  kFileOfAnotherUser,
  kFileIsAPipe
};

struct RefusedCase {
  const char *name;
  Refusal refusal;
  std::string why;  // after "ERRO: o Registro não usa PATH, "; PATH where it says so again
};

void PrintTo(const RefusedCase &test, std::ostream *out) { *out << test.name; }

const RefusedCase kRefusedStores[] = {
    {"FolderIsALink", Refusal::kFolderIsALink,
     "que é um link simbólico: ele poderia levar a um arquivo de outro dono; aponte WINREG_DIR "
     "para a pasta a que ele leva."},
    {"FolderWritableByAll", Refusal::kFolderWritableByAll,
     "que outros usuários podem alterar; tire deles a permissão de escrita (sudo chmod go-w PATH)."},
    {"FolderOfAnotherUser", Refusal::kFolderOfAnotherUser,
     "que não pertence ao root nem a este usuário; se a pasta for mesmo do Registro, torne o "
     "root dono dela (sudo chown root:root PATH)."},
    {"FileOfAnotherUser", Refusal::kFileOfAnotherUser,
     "que não pertence ao root nem a este usuário; se o arquivo for mesmo do Registro, torne o "
     "root dono dele (sudo chown root:root PATH)."},
    {"FileIsAPipe", Refusal::kFileIsAPipe,
     "que não é um arquivo comum, como deveria ser; mova-o para outro lugar."},
};

// Makes the store refusable; returns the path reg must name.
std::string Refusable(Refusal refusal, const TempStore &store) {
  switch (refusal) {
    case Refusal::kFolderIsALink: {
      const std::string real = store.folder() + ".real";
      EXPECT_EQ(mkdir(real.c_str(), 0755), 0);
      EXPECT_EQ(symlink(real.c_str(), store.folder().c_str()), 0);
      return store.folder();
    }
    case Refusal::kFolderWritableByAll:
      EXPECT_EQ(chmod(store.folder().c_str(), 0777), 0);
      return store.folder();
    case Refusal::kFolderOfAnotherUser:
      EXPECT_EQ(chown(store.folder().c_str(), 65534, 65534), 0);
      return store.folder();
    case Refusal::kFileOfAnotherUser:
      EXPECT_EQ(chown(store.file().c_str(), 65534, 65534), 0);
      return store.file();
    case Refusal::kFileIsAPipe:
      EXPECT_EQ(unlink(store.file().c_str()), 0);
      EXPECT_EQ(mkfifo(store.file().c_str(), 0644), 0);
      return store.file();
  }
  return "";
}

class RegOnARefusedStore : public testing::TestWithParam<RefusedCase> {};

TEST_P(RegOnARefusedStore, NamesTheFileAndWhy) {
  const bool given_away = GetParam().refusal == Refusal::kFolderOfAnotherUser ||
                          GetParam().refusal == Refusal::kFileOfAnotherUser;
  if (given_away && geteuid() != 0) GTEST_SKIP() << "needs root to give it to another user";
  TempStore store;
  if (GetParam().refusal != Refusal::kFolderIsALink) SeedStore();
  const std::string path = Refusable(GetParam().refusal, store);

  for (const std::vector<std::string> &command :
       {std::vector<std::string>{"query", kKest},
        {"add", kKest, "/v", "server", "/d", "x", "/f"}}) {
    SCOPED_TRACE(command[0]);
    const ProcessResult run = RunReg(command);

    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    std::string why = GetParam().why;
    const size_t named = why.find("PATH");
    if (named != std::string::npos) why.replace(named, 4, path);
    EXPECT_EQ(run.err, "ERRO: o Registro não usa " + path + ", " + why + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RegOnARefusedStore, testing::ValuesIn(kRefusedStores),
                         [](const testing::TestParamInfo<RefusedCase> &info) {
                           return std::string(info.param.name);
                         });

// The writers' lock is the store's own business: a fault in it is told as
// the folder's, which the user knows.
TEST(RegOnARefusedStore, TellsOfTheFolderForAFaultInItsLock) {
  TempStore store;
  SeedStore();
  const std::string lock = store.file() + ".lock";
  unlink(lock.c_str());
  ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
  const std::string bytes_before = store.FileBytes();

  const ProcessResult run = RunReg({"add", kKest, "/v", "server", "/d", "x", "/f"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "ERRO: falha de leitura ou gravação na pasta do Registro " + store.folder() + ".\n");
  EXPECT_TRUE(store.FileBytes() == bytes_before) << "the store file was changed";
}

// A link in the lock's place is told as a link, whatever it leads to, and
// what it leads to is left as it was.
TEST(RegOnARefusedStore, TellsOfALinkInTheLocksPlace) {
  TempStore store;
  SeedStore();
  const std::string lock = store.file() + ".lock";
  const std::string elsewhere = store.Beside("outro");
  test_support::WriteFileBytes(elsewhere, "de outro\n");
  unlink(lock.c_str());
  ASSERT_EQ(symlink(elsewhere.c_str(), lock.c_str()), 0);
  const std::string bytes_before = store.FileBytes();

  const ProcessResult run = RunReg({"add", kKest, "/v", "server", "/d", "x", "/f"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: o Registro não usa " + lock +
                         ", que é um link simbólico: ele poderia levar a um arquivo de outro dono; "
                         "apague o link (sudo rm " + lock + "); o Registro cria o arquivo de novo.\n");
  EXPECT_TRUE(store.FileBytes() == bytes_before) << "the store file was changed";
  EXPECT_EQ(test_support::ReadFileBytes(elsewhere), "de outro\n");
}

TEST(RegOnARefusedStore, TellsOfTheFolderForALockOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the lock to another user";
  TempStore store;
  SeedStore();
  const std::string lock = store.file() + ".lock";
  ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);

  const ProcessResult run = RunReg({"add", kKest, "/v", "server", "/d", "x", "/f"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: o Registro não usa a pasta " + store.folder() +
                         ", em que um arquivo de trabalho do Registro pertence a outro usuário; "
                         "torne o root dono da pasta e do que ela contém (sudo chown -R root:root " +
                         store.folder() + ").\n");
}

}  // namespace
