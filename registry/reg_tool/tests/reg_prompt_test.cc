// reg's question before a change, answered by a person at a terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"
#include "terminal_process.h"

namespace {

using namespace std::string_literals;
using test_support::StoredValue;

const std::string kOverwrite = "O valor server já existe. Substituir (Sim/Não)? ";
const std::string kDeleteValue =
    "Excluir o valor server da chave HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0 "
    "(Sim/Não)? ";
const std::string kDeleteKey =
    "Excluir permanentemente a chave HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0 e todas "
    "as suas subchaves (Sim/Não)? ";
constexpr char kOk[] = "A operação foi concluída com êxito.\n";
constexpr char kEndOfInput[] = "\x04";

const std::vector<std::string> kAdd = {
    "add", std::string("HKLM\\") + kKestKey, "/v", "server", "/d", "novo.example"};
const std::vector<std::string> kDeleteOne = {"delete", std::string("HKLM\\") + kKestKey, "/v",
                                             "server"};
const std::vector<std::string> kDeleteAll = {"delete", std::string("HKLM\\") + kKestKey};

const StoredValue kOld{REG_SZ, "kest.example\0"s};
const StoredValue kNew{REG_SZ, "novo.example\0"s};

struct PromptCase {
  const char *name;
  std::vector<std::string> args;
  std::string typed;
  std::string out;
  std::string err;  // a phrase stderr must hold; "" when it must stay empty
  int status;
  std::optional<StoredValue> server_after;
};

const PromptCase kCases[] = {
    {"OverwriteOnS", kAdd, "s\n", kOverwrite + kOk, "", 0, kNew},
    {"OverwriteOnCapitalS", kAdd, "S\n", kOverwrite + kOk, "", 0, kNew},
    {"OverwriteOnY", kAdd, "y\n", kOverwrite + kOk, "", 0, kNew},
    {"OverwriteOnCapitalY", kAdd, "Y\n", kOverwrite + kOk, "", 0, kNew},
    {"OverwriteOnSim", kAdd, "Sim\n", kOverwrite + kOk, "", 0, kNew},
    {"KeepOnN", kAdd, "n\n", kOverwrite, "A operação foi cancelada", 1, kOld},
    {"KeepOnNao", kAdd, "não\n", kOverwrite, "A operação foi cancelada", 1, kOld},
    {"AskAgainOnAnUnclearAnswer", kAdd, "talvez\ns\n", kOverwrite + kOverwrite + kOk, "", 0, kNew},
    {"KeepAtTheEndOfInput", kAdd, kEndOfInput, kOverwrite + "\n"s, "nenhuma resposta", 1, kOld},
    {"KeepAtTheEndOfInputAfterAnUnclearAnswer", kAdd, "talvez\n"s + kEndOfInput,
     kOverwrite + kOverwrite + "\n"s, "nenhuma resposta", 1, kOld},
    {"DeleteValueOnYes", kDeleteOne, "s\n", kDeleteValue + kOk, "", 0, std::nullopt},
    {"DeleteValueOnNo", kDeleteOne, "n\n", kDeleteValue, "A operação foi cancelada", 1, kOld},
    {"DeleteKeyOnYes", kDeleteAll, "s\n", kDeleteKey + kOk, "", 0, std::nullopt},
    {"DeleteKeyAtTheEndOfInput", kDeleteAll, kEndOfInput, kDeleteKey + "\n"s, "nenhuma resposta", 1,
     kOld},
};

void PrintTo(const PromptCase &test, std::ostream *out) { *out << test.name; }

class RegPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(RegPrompt, DoesWhatTheAnswerSays) {
  const PromptCase &test = GetParam();
  test_support::TempStore store;
  SeedStore();
  std::vector<std::string> argv{REG_PATH};
  argv.insert(argv.end(), test.args.begin(), test.args.end());

  const test_support::ProcessResult run = RunWithTerminalInput(argv, test.typed);

  EXPECT_EQ(run.exit_status, test.status);
  EXPECT_EQ(run.out, test.out);
  if (test.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(test.err), std::string::npos) << run.err;
  }
  EXPECT_EQ(test_support::ReadValue(kKestKey, "server"), test.server_after);
}

INSTANTIATE_TEST_SUITE_P(Table, RegPrompt, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PromptCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
