// kest_conf as a real process against a temporary store.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "config_key.h"
#include "process.h"
#include "registry_key.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using test_support::DumpKey;
using test_support::ProcessResult;
using test_support::ReadValue;
using test_support::RunProcess;
using test_support::StoredValue;
using test_support::TempStore;

constexpr char kUsageLine[] =
    "Uso: kest_conf — cria a chave HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0 com o "
    "servidor padrão localhost, se ela ainda não existir; não aceita argumentos.\n";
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

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void ExpectQuietSuccess(const ProcessResult &run) {
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

UniqueKey CreateKey(const char *path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  return UniqueKey(key);
}

void CreateKeyWithoutServer() {
  const UniqueKey key = CreateKey(kConfigKeyPath);
  const BYTE mode[] = "kiosk";
  ASSERT_EQ(RegSetValueExA(key.get(), "mode", 0, REG_SZ, mode, sizeof mode), ERROR_SUCCESS);
}

TEST(KestConf, SeedsLocalhostIntoAFreshStore) {
  TempStore store;
  ExpectQuietSuccess(RunKestConf());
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
  ASSERT_EQ(WriteKDB("kest.example"), ERROR_SUCCESS);

  ExpectQuietSuccess(RunKestConf());

  EXPECT_EQ(ReadValue(kConfigKeyPath, kServerValueName),
            (StoredValue{REG_SZ, std::string("kest.example\0", 13)}));
}

TEST(KestConf, FailsWithAMessageWhenTheStoreMayNotBeWritten) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root to become another user";
  TempStore store;
  // A store made by root, which the unprivileged user may read but not change.
  CreateKey("SOFTWARE\\other");
  const std::string before = store.FileBytes();

  const ProcessResult run = RunKestConf({/*as_nobody=*/true, ""});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "kest_conf: não foi possível abrir ou criar a chave "
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0: acesso negado; são necessários "
            "direitos de administrador (root) para alterar as configurações da máquina.\n");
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
  const char *out;
  const char *err;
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

INSTANTIATE_TEST_SUITE_P(
    Table, KestConfArguments,
    testing::Values(ArgumentsCase{"long_help", {"--help"}, 0, kUsageLine, ""},
                    ArgumentsCase{"short_help", {"-h"}, 0, kUsageLine, ""},
                    ArgumentsCase{"unknown_option", {"-x"}, 2, "", kUsageLine},
                    ArgumentsCase{"help_in_capitals", {"--HELP"}, 2, "", kUsageLine},
                    ArgumentsCase{"an_address", {"kest.example"}, 2, "", kUsageLine},
                    ArgumentsCase{"empty_argument", {""}, 2, "", kUsageLine},
                    ArgumentsCase{"end_of_options", {"--"}, 2, "", kUsageLine},
                    ArgumentsCase{"help_and_more", {"--help", "kest.example"}, 2, "", kUsageLine},
                    ArgumentsCase{"two_helps", {"-h", "-h"}, 2, "", kUsageLine}),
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

TEST(KestConf, NamesTheDamagedStoreFileAndLeavesItAsItWas) {
  TempStore store;
  ASSERT_EQ(mkdir(store.folder().c_str(), 0755), 0);
  WriteFile(store.file(), "server=localhost\n");

  const ProcessResult run = RunKestConf();

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kKeyFailure + ("o arquivo do registro " + store.file() +
                                    " está danificado ou não é um registro; ele foi deixado como "
                                    "estava, sem nenhuma alteração.\n"));
  EXPECT_EQ(store.FileBytes(), "server=localhost\n");
}

TEST(KestConf, NamesTheStoreFileItCouldNotReach) {
  TempStore store;
  WriteFile(store.folder(), "not a folder");  // so that no path below it can be looked up
  const std::string folder = store.folder() + "/below-a-file";
  setenv("WINREG_DIR", folder.c_str(), 1);

  const ProcessResult run = RunKestConf();

  EXPECT_EQ(run.exit_status, 1);
  // The store names the path at fault, as reg does, not a generic failure.
  EXPECT_EQ(run.err, kKeyFailure + ("o registro não usa " + folder +
                                    ", que não é uma pasta ou um arquivo comum, como devia ser.\n"));
}

}  // namespace
