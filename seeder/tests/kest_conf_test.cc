// kest_conf as a real process against a temporary store.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config_key.h"
#include "folder_sync_failure.h"
#include "process.h"
#include "refused_store.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using test_support::DumpKey;
using test_support::ProcessResult;
using test_support::ReadValue;
using test_support::RunProcess;
using test_support::StoredValue;
using test_support::StoreRefusal;
using test_support::StoreValue;
using test_support::TempStore;

constexpr char kUsage[] =
    "Uso: kest_conf [OPÇÃO]\n"
    "Cria a chave HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0 e grava nela o endereço "
    "padrão do servidor, localhost, se ela ainda não existir; uma chave que já existe fica como "
    "está.\n"
    "  -h, -?, --help, /?, /h, /help  mostra esta ajuda e sai sem alterar nada\n"
    "                                 (também em maiúsculas)\n";
constexpr char kKeyFailure[] =
    "kest_conf: não foi possível abrir ou criar a chave "
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0: ";

ProcessResult RunKestConf(const test_support::ProcessOptions &options = {}) {
  return RunProcess({KEST_CONF_PATH}, options);
}

ProcessResult RunKestConfWith(const std::vector<std::string> &arguments) {
  std::vector<std::string> argv = {KEST_CONF_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv);
}

void ExpectQuietSuccess(const ProcessResult &run) {
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

void CreateKeyWithoutServer() {
  ASSERT_EQ(StoreValue(kConfigKeyPath, "mode", REG_SZ, std::string("kiosk", 6)), ERROR_SUCCESS);
}

TEST(KestConf, SeedsLocalhostIntoAFreshStore) {
  TempStore store;
  ExpectQuietSuccess(RunKestConf());
  EXPECT_EQ(ReadValue(kConfigKeyPath, kServerValueName),
            (StoredValue{REG_SZ, std::string("localhost\0", 10)}));
}

// Seeded and seen by every reader, but not confirmed on disk: a success, with a warning.
TEST(KestConf, SaysWhenTheDiskDidNotConfirmTheSeededKey) {
  TempStore store;
  // The store's folder is made (and synced) before the disk starts failing.
  ASSERT_EQ(StoreValue("SOFTWARE\\other", "x", REG_SZ, std::string("1", 2)), ERROR_SUCCESS);
  ProcessResult run;
  {
    test_support::FolderSyncFailure failing_disk;
    run = RunKestConf();
  }
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kest_conf: AVISO: a alteração foi feita e já está visível, mas o sistema não "
                     "confirmou a gravação de " + store.file() +
                         " em disco; ela pode se perder em uma queda de energia.\n");
  EXPECT_EQ(ReadValue(kConfigKeyPath, kServerValueName),
            (StoredValue{REG_SZ, std::string("localhost\0", 10)}));
}

TEST(KestConf, ASecondRunChangesNothing) {
  TempStore store;
  ExpectQuietSuccess(RunKestConf());
  const std::string before = DumpKey("SOFTWARE");

  ExpectQuietSuccess(RunKestConf());

  EXPECT_EQ(DumpKey("SOFTWARE"), before);
}

TEST(KestConf, LeavesAnExistingKeyWithoutServerAsItIs) {
  TempStore store;
  CreateKeyWithoutServer();
  const std::string before = DumpKey(kConfigKeyPath);

  ExpectQuietSuccess(RunKestConf());

  EXPECT_EQ(ReadValue(kConfigKeyPath, kServerValueName), std::nullopt);
  EXPECT_EQ(DumpKey(kConfigKeyPath), before);
}

TEST(KestConf, NeverOverwritesAnAddressStoredEarlier) {
  TempStore store;
  ASSERT_EQ(StoreValue(kConfigKeyPath, kServerValueName, REG_SZ, std::string("kest.example", 13)),
            ERROR_SUCCESS);

  ExpectQuietSuccess(RunKestConf());

  EXPECT_EQ(ReadValue(kConfigKeyPath, kServerValueName),
            (StoredValue{REG_SZ, std::string("kest.example\0", 13)}));
}

TEST(KestConf, FailsWithAMessageWhenTheStoreMayNotBeWritten) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root to become another user";
  TempStore store;
  // A store made by root, which the unprivileged user may read but not change.
  ASSERT_EQ(StoreValue("SOFTWARE\\other", "v", REG_SZ, std::string("x", 2)), ERROR_SUCCESS);
  const std::string before = store.FileBytes();

  const ProcessResult run = RunKestConf({/*as_nobody=*/true, ""});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kest_conf: não foi possível abrir ou criar a chave "
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0: acesso negado; são necessários "
            "direitos de administrador (root) para alterar as configurações da máquina; execute "
            "com sudo WINREG_DIR=" + store.folder() + " seguido do comando.\n");
  EXPECT_EQ(store.FileBytes(), before);
}

TEST(KestConf, FailsWhenTheStoreFolderCannotBeCreated) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root to become another user";
  TempStore store;  // its parent folder belongs to root

  const ProcessResult run = RunKestConf({/*as_nobody=*/true, ""});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("administrador"), std::string::npos) << run.err;
  EXPECT_EQ(store.FileBytes(), "");
}

struct ArgumentsCase {
  const char *label;
  std::vector<std::string> arguments;
  int exit_status;
  std::string out;
  std::string err;
};

void PrintTo(const ArgumentsCase &arguments, std::ostream *out) { *out << arguments.label; }

class KestConfArguments : public testing::TestWithParam<ArgumentsCase> {};

// Neither help nor a refused argument may create the store, let alone the key.
TEST_P(KestConfArguments, HelpOrRefusalAndNothingChanged) {
  TempStore store;
  const ProcessResult run = RunKestConfWith(GetParam().arguments);

  EXPECT_EQ(run.exit_status, GetParam().exit_status);
  EXPECT_EQ(run.out, GetParam().out);
  EXPECT_EQ(run.err, GetParam().err);
  struct stat info;
  EXPECT_NE(stat(store.folder().c_str(), &info), 0) << "the store was created";
}

// The refused argument is named before the usage.
std::string Refused(const std::string &argument) {
  return "kest_conf: argumento não aceito: " + argument + "\n" + kUsage;
}

// A switch it does not take, as every program of ours names one.
std::string UnknownSwitch(const std::string &argument) {
  return "kest_conf: opção desconhecida: " + argument + "\n" + kUsage;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KestConfArguments,
    testing::Values(ArgumentsCase{"long_help", {"--help"}, 0, kUsage, ""},
                    ArgumentsCase{"short_help", {"-h"}, 0, kUsage, ""},
                    ArgumentsCase{"windows_help", {"/?"}, 0, kUsage, ""},
                    ArgumentsCase{"windows_short_help", {"/h"}, 0, kUsage, ""},
                    ArgumentsCase{"windows_help_in_capitals", {"/HELP"}, 0, kUsage, ""},
                    ArgumentsCase{"windows_help_and_more", {"/?", "-h"}, 2, "", Refused("-h")},
                    ArgumentsCase{"windows_long_help", {"/help"}, 0, kUsage, ""},
                    ArgumentsCase{"question_mark_help", {"-?"}, 0, kUsage, ""},
                    ArgumentsCase{"help_in_capitals", {"--HELP"}, 0, kUsage, ""},
                    ArgumentsCase{"short_help_in_capitals", {"-H"}, 0, kUsage, ""},
                    ArgumentsCase{"windows_help_misspelt", {"/??"}, 2, "", UnknownSwitch("/??")},
                    ArgumentsCase{"unknown_option", {"-x"}, 2, "", UnknownSwitch("-x")},
                    ArgumentsCase{"unknown_windows_switch", {"/x"}, 2, "", UnknownSwitch("/x")},
                    ArgumentsCase{"a_hyphen_alone", {"-"}, 2, "", Refused("-")},
                    ArgumentsCase{"an_address", {"kest.example"}, 2, "", Refused("kest.example")},
                    ArgumentsCase{"empty_argument", {""}, 2, "", Refused("\"\"")},
                    ArgumentsCase{"end_of_options", {"--"}, 2, "", UnknownSwitch("--")},
                    ArgumentsCase{"help_and_more", {"--help", "kest.example"}, 2, "",
                                  Refused("kest.example")},
                    ArgumentsCase{"option_then_help", {"-x", "--help"}, 2, "", UnknownSwitch("-x")},
                    ArgumentsCase{"two_helps", {"-h", "-h"}, 2, "", Refused("-h")}),
    [](const testing::TestParamInfo<ArgumentsCase> &info) { return std::string(info.param.label); });

TEST(KestConf, ArgumentsNeverTouchAnExistingStore) {
  TempStore store;
  ExpectQuietSuccess(RunKestConf());
  const std::string before = store.FileBytes();

  for (const char *argument : {"--help", "-x", "outro.example"}) {
    RunKestConfWith({argument});
    EXPECT_EQ(store.FileBytes(), before) << argument;
  }
}

// A help that could not be written must not end as a success.
TEST(KestConf, HelpThatCannotBeWrittenFails) {
  for (const char *redirection : {">/dev/full", ">&-"}) {
    const ProcessResult run = RunProcess(
        {"/bin/sh", "-c", std::string("exec \"$0\" --help ") + redirection, KEST_CONF_PATH});
    EXPECT_EQ(run.exit_status, 1) << redirection;
    EXPECT_EQ(run.err, "kest_conf: não foi possível escrever o uso na saída padrão.\n")
        << redirection;
  }
}

struct RefusedStoreCase {
  const char *label;
  StoreRefusal refusal;
  std::string reason;  // PATH stands for the path at fault, FOLDER for the store's folder
};

void PrintTo(const RefusedStoreCase &test, std::ostream *out) { *out << test.label; }

std::string Named(std::string text, const std::string &path, const std::string &folder) {
  for (size_t at; (at = text.find("PATH")) != std::string::npos;) text.replace(at, 4, path);
  for (size_t at; (at = text.find("FOLDER")) != std::string::npos;) text.replace(at, 6, folder);
  return text;
}

// The reason after "ERRO: " and before the final ".\n" of reg's answer.
std::string RegsReason() {
  const ProcessResult run = RunProcess({REG_PATH, "query", "HKLM\\SOFTWARE"});
  if (run.err.rfind("ERRO: ", 0) != 0 || run.err.size() < 8) return "reg said: " + run.err;
  return run.err.substr(6, run.err.size() - 8);
}

class KestConfOnARefusedStore : public testing::TestWithParam<RefusedStoreCase> {};

// Root too is refused a store it cannot trust: the reason is the store's, the
// same that reg gives, and nothing is written.
TEST_P(KestConfOnARefusedStore, NamesTheReasonRegGivesAndChangesNothing) {
  if (GetParam().refusal == StoreRefusal::kFileOfAnotherUser && geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the file to another user";
  }
  TempStore store;
  const std::string path = MakeRefused(GetParam().refusal, store);
  const std::string before = store.FileBytes();

  const ProcessResult run = RunKestConf();

  const std::string reason = Named(GetParam().reason, path, store.folder());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kKeyFailure + reason + ".\n");
  EXPECT_EQ(RegsReason(), reason);
  EXPECT_EQ(store.FileBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KestConfOnARefusedStore,
    testing::Values(
        RefusedStoreCase{"FolderIsALink", StoreRefusal::kFolderIsALink,
                         "o Registro não usa PATH, que é um link simbólico: ele poderia levar a "
                         "um arquivo de outro dono; aponte WINREG_DIR para a pasta a que ele "
                         "leva"},
        RefusedStoreCase{"FolderWritableByAll", StoreRefusal::kFolderWritableByAll,
                         "o Registro não usa PATH, que outros usuários podem alterar; tire deles "
                         "a permissão de escrita (sudo chmod go-w PATH)"},
        RefusedStoreCase{"FileOfAnotherUser", StoreRefusal::kFileOfAnotherUser,
                         "o Registro não usa PATH, que não pertence ao root nem a este usuário; "
                         "se o arquivo for mesmo do Registro, torne o root dono dele (sudo "
                         "chown root:root PATH)"},
        RefusedStoreCase{"FolderIsAFile", StoreRefusal::kFolderIsAFile,
                         "o Registro não usa PATH, que não é uma pasta, como deveria ser; aponte "
                         "WINREG_DIR para uma pasta"},
        RefusedStoreCase{"DamagedFile", StoreRefusal::kDamagedFile,
                         "o arquivo do Registro PATH está danificado ou não é um banco de dados "
                         "do Registro; nada foi alterado nele; restaure-o de uma cópia de "
                         "segurança, ou mova-o para outro lugar, crie um novo com sudo "
                         "WINREG_DIR=FOLDER kest_conf e grave de novo o endereço do servidor com "
                         "sudo WINREG_DIR=FOLDER vdr ENDEREÇO"}),
    [](const testing::TestParamInfo<RefusedStoreCase> &info) {
      return std::string(info.param.label);
    });

// Runs `script` with its own mounts, "$1" being the store's folder (made
// 0755 here), "$2" kest_conf and "$3" reg; what its last command did.
ProcessResult RunWithOwnMounts(const TempStore &store, const std::string &script) {
  mkdir(store.folder().c_str(), 0755);
  return RunProcess({"/usr/bin/unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                     store.folder(), KEST_CONF_PATH, REG_PATH});
}

// Whether this process may mount a small file system of its own there.
bool MayMountFileSystems() {
  TempStore store;
  return RunWithOwnMounts(store, "mount -t tmpfs -o size=64k kest \"$1\"").exit_status == 0;
}

struct SmallFileSystemCase {
  const char *label;
  const char *script;  // after a tmpfs of 256 KiB is mounted on the store's folder
  int exit_status;
  std::string err;  // FOLDER stands for the store's folder
};

void PrintTo(const SmallFileSystemCase &test, std::ostream *out) { *out << test.label; }

const char kReadOnly[] =
    "a pasta do Registro FOLDER está em um sistema de arquivos somente leitura; nada foi "
    "alterado; monte-o para leitura e gravação ou aponte WINREG_DIR para outra pasta.\n";

class KestConfOnASmallFileSystem : public testing::TestWithParam<SmallFileSystemCase> {};

// Where the key exists there is nothing to write, and nothing is tried: a
// file system that takes no write does not matter.
TEST_P(KestConfOnASmallFileSystem, WritesOnlyAKeyThatIsMissing) {
  if (!test_support::CanDropPrivileges() || !MayMountFileSystems()) {
    GTEST_SKIP() << "needs a mount namespace of its own, to mount a small file system";
  }
  TempStore store;

  const ProcessResult run = RunWithOwnMounts(
      store, std::string("mount -t tmpfs -o size=256k,mode=0755 kest \"$1\" && ") +
                 GetParam().script);

  std::string err = GetParam().err;
  const size_t folder = err.find("FOLDER");
  if (folder != std::string::npos) err.replace(folder, 6, store.folder());
  EXPECT_EQ(run.exit_status, GetParam().exit_status) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KestConfOnASmallFileSystem,
    testing::Values(
        SmallFileSystemCase{"ExistingKeyReadOnly",
                            "\"$2\" && mount -o remount,ro \"$1\" && exec \"$2\"", 0, ""},
        SmallFileSystemCase{"ExistingKeyFull",
                            "\"$2\" && { cat /dev/zero >\"$1/filler\" 2>/dev/null; exec \"$2\"; }",
                            0, ""},
        SmallFileSystemCase{"NoStoreReadOnly", "mount -o remount,ro \"$1\" && exec \"$2\"", 1,
                            kKeyFailure + std::string(kReadOnly)},
        SmallFileSystemCase{"OtherKeysReadOnly",
                            "\"$3\" add 'HKLM\\SOFTWARE\\outro' /f >/dev/null && "
                            "mount -o remount,ro \"$1\" && exec \"$2\"",
                            1, kKeyFailure + std::string(kReadOnly)}),
    [](const testing::TestParamInfo<SmallFileSystemCase> &info) {
      return std::string(info.param.label);
    });

// A folder below a plain file cannot even be looked up.
TEST(KestConf, NamesTheStoreFolderItCouldNotReach) {
  TempStore store;
  MakeRefused(StoreRefusal::kFolderIsAFile, store);
  const std::string folder = store.folder() + "/below-a-file";
  setenv("WINREG_DIR", folder.c_str(), 1);

  const ProcessResult run = RunKestConf();

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, kKeyFailure + ("o Registro não usa " + folder +
                                    ", que não é uma pasta, como deveria ser; aponte WINREG_DIR "
                                    "para uma pasta.\n"));
}

}  // namespace
