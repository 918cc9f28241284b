#include "messages.h"

#include <cstdio>

#include "output.h"
#include "registry_store.h"

namespace reg_tool {
namespace {

using winreg::StoreProblemReason;

constexpr char kSuccessLine[] = "A operação foi concluída com êxito.";

std::string DamagedText(const std::string &path) {
  return "o arquivo do registro " + path +
         " está danificado ou não é um registro; ele foi deixado como estava, sem nenhuma "
         "alteração.";
}

// Why the store itself (its folder or file) could not be used.
std::string StoreProblemText(const winreg::StoreProblem &problem, RegistryIntent intent) {
  const std::string &path = problem.path;
  switch (problem.reason) {
    case StoreProblemReason::kSymbolicLink:
      return "o registro não usa " + path +
             ", que é um link simbólico: ele poderia levar a um arquivo de outro dono.";
    case StoreProblemReason::kOtherOwner:
      return "o registro não usa " + path + ", que não pertence ao root nem a este usuário.";
    case StoreProblemReason::kWritableByOthers:
      return "o registro não usa " + path +
             ", que outros usuários podem alterar; tire deles a permissão de escrita (chmod go-w).";
    case StoreProblemReason::kWrongKind:
      return "o registro não usa " + path +
             ", que não é uma pasta ou um arquivo comum, como devia ser.";
    case StoreProblemReason::kNoAccess:
      return intent == RegistryIntent::kChanging
                 ? RegistryFailureReason(ERROR_ACCESS_DENIED, intent) + "."
                 : "acesso negado a " + path + ".";
    case StoreProblemReason::kDamaged:
      return DamagedText(path);
    case StoreProblemReason::kReadOnlyFileSystem:
      return path + " está num sistema de arquivos somente leitura; nada foi alterado.";
    case StoreProblemReason::kDiskFull:
      return "não há espaço livre no disco de " + path + "; nada foi alterado.";
    case StoreProblemReason::kBusy:
      return "outro programa está alterando " + path +
             " há mais tempo do que a espera; tente de novo.";
    case StoreProblemReason::kInputOutput:
      return "falha de leitura ou gravação em " + path + ".";
  }
  return "o registro não pôde usar " + path + ".";
}

}  // namespace

std::string RegistryFailureText(LONG code, RegistryIntent intent) {
  if (const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem()) {
    return StoreProblemText(*problem, intent);
  }
  return RegistryFailureReason(code, intent) + ".";
}

int Fail(const std::string &text) {
  std::fprintf(stderr, "ERRO: %s\n", text.c_str());
  return 1;
}

int FailWith(LONG code, RegistryIntent intent) { return Fail(RegistryFailureText(code, intent)); }

int Succeed() {
  Print(std::string(kSuccessLine) + "\n");
  return 0;
}

}  // namespace reg_tool
