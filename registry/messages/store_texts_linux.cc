// The stand-in keeps the registry in one file that the user can find and look at.
#include "registry_store.h"
#include "store_texts.h"

namespace {

std::string StoreFolder() {
  const std::string file = winreg::StoreFilePath();
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

std::string DamagedFileReason(const std::string &path) {
  return "o arquivo do registro " + path +
         " está danificado ou não é um registro; ele foi deixado como estava, sem nenhuma "
         "alteração; restaure-o de uma cópia de segurança, ou mova-o para outro lugar e execute "
         "kest_conf para criar um novo";
}

// A link in the folder's place is undone by naming the folder it leads to; one
// in a file's place, by putting the file itself there.
std::string SymbolicLinkReason(const std::string &path) {
  const std::string fix = path == StoreFolder()
                              ? "aponte WINREG_DIR para a pasta verdadeira"
                              : "ponha no lugar dele o próprio arquivo";
  return "o registro não usa " + path +
         ", que é um link simbólico: ele poderia levar a um arquivo de outro dono; " + fix;
}

// A plain file in the folder's place is no folder; what is in a file's place
// may be a folder, a pipe or a device.
std::string WrongKindReason(const std::string &path) {
  const char *what = path == StoreFolder() ? "uma pasta" : "uma pasta nem um arquivo comum";
  return "o registro não usa " + path + ", que não é " + what + ", como deveria ser";
}

}  // namespace

std::string AccessDeniedForChangeReason() {
  return "acesso negado; são necessários direitos de administrador (root) para alterar as "
         "configurações da máquina";
}

std::string DamagedStoreReason() { return DamagedFileReason(winreg::StoreFilePath()); }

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
      return SymbolicLinkReason(path);
    case StoreProblemReason::kOtherOwner:
      return "o registro não usa " + path +
             ", que não pertence ao root nem a este usuário; se ele é mesmo do registro, passe-o "
             "ao root (chown root:root " + path + ")";
    case StoreProblemReason::kWritableByOthers:
      return "o registro não usa " + path +
             ", que outros usuários podem alterar; tire deles a permissão de escrita (chmod go-w " +
             path + ")";
    case StoreProblemReason::kWrongKind:
      return WrongKindReason(path);
    case StoreProblemReason::kNoAccess:
      return intent == RegistryIntent::kChanging ? AccessDeniedForChangeReason()
                                                 : "acesso negado a " + path;
    case StoreProblemReason::kDamaged:
      return DamagedFileReason(path);
    case StoreProblemReason::kReadOnlyFileSystem:
      return path + " está num sistema de arquivos somente leitura; nada foi alterado";
    case StoreProblemReason::kDiskFull:
      // The path may be a copy the store was making: the user frees space in the folder.
      return "não há espaço livre no disco da pasta do registro " + StoreFolder() +
             "; nada foi alterado; libere espaço nesse disco e tente novamente";
    case StoreProblemReason::kBusy:
      return "outro programa está alterando o registro há mais de 10 segundos; tente novamente";
    case StoreProblemReason::kInputOutput:
      return "falha de leitura ou gravação em " + path;
    case StoreProblemReason::kNotDurable:
      return "a alteração foi feita e já está visível, mas o sistema não confirmou a gravação de " +
             path + " em disco; ela pode se perder em uma queda de energia";
  }
  return "o registro não pôde usar " + path;
}

bool LacksAdministratorRight(LONG code) {
  if (code != ERROR_ACCESS_DENIED) return false;
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  return !problem || problem->reason == winreg::StoreProblemReason::kNoAccess;
}

std::optional<std::string> RegistryChangeWarning() {
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  if (!problem || problem->reason != winreg::StoreProblemReason::kNotDurable) return std::nullopt;
  return StoreProblemText(RegistryIntent::kChanging);
}
