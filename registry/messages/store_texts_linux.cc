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
