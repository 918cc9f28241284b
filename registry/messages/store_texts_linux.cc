// The stand-in keeps the registry in one file that the user can find and look at.
#include "registry_store.h"
#include "store_texts.h"

std::string AccessDeniedForChangeReason() {
  return "acesso negado; são necessários direitos de administrador (root) para alterar as "
         "configurações da máquina";
}

std::string DamagedStoreReason() {
  return "o arquivo do registro " + winreg::StoreFilePath() +
         " está danificado ou não é um registro; ele foi deixado como estava, sem nenhuma "
         "alteração";
}

std::string StoreIoFailureReason() {
  return "falha de leitura ou gravação no arquivo do registro " + winreg::StoreFilePath();
}

std::optional<std::string> StoreProblemText(RegistryIntent intent) {
  using winreg::StoreProblemReason;
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  if (!problem) return std::nullopt;
  const std::string &path = problem->path;
  switch (problem->reason) {
    case StoreProblemReason::kSymbolicLink:
      return "o registro não usa " + path +
             ", que é um link simbólico: ele poderia levar a um arquivo de outro dono";
    case StoreProblemReason::kOtherOwner:
      return "o registro não usa " + path + ", que não pertence ao root nem a este usuário";
    case StoreProblemReason::kWritableByOthers:
      return "o registro não usa " + path +
             ", que outros usuários podem alterar; tire deles a permissão de escrita (chmod go-w)";
    case StoreProblemReason::kWrongKind:
      return "o registro não usa " + path +
             ", que não é uma pasta ou um arquivo comum, como devia ser";
    case StoreProblemReason::kNoAccess:
      return intent == RegistryIntent::kChanging ? AccessDeniedForChangeReason()
                                                 : "acesso negado a " + path;
    case StoreProblemReason::kDamaged:
      return "o arquivo do registro " + path +
             " está danificado ou não é um registro; ele foi deixado como estava, sem nenhuma "
             "alteração";
    case StoreProblemReason::kReadOnlyFileSystem:
      return path + " está num sistema de arquivos somente leitura; nada foi alterado";
    case StoreProblemReason::kDiskFull:
      return "não há espaço livre no disco de " + path + "; nada foi alterado";
    case StoreProblemReason::kBusy:
      return "outro programa está alterando " + path +
             " há mais tempo do que a espera; tente de novo";
    case StoreProblemReason::kInputOutput:
      return "falha de leitura ou gravação em " + path;
    case StoreProblemReason::kNotDurable:
      return "a alteração foi feita e todos já a veem, mas o sistema não confirmou a gravação "
             "em disco de " + path + "; ela pode se perder numa queda de energia";
  }
  return "o registro não pôde usar " + path;
}
