// Windows keeps its registry in files of its own, which no user should touch.
#include "store_texts.h"

std::string LackOfAdministratorRightReason() {
  return "acesso negado; são necessários direitos de administrador para alterar as "
         "configurações da máquina";
}

std::string AccessDeniedForChangeReason() {
  return LackOfAdministratorRightReason() + "; execute como administrador";
}

std::string DamagedStoreReason() { return "o banco de dados do Registro está danificado"; }

std::string StoreIoFailureReason() { return "falha de leitura ou gravação no Registro"; }

std::optional<std::string> StoreProblemText(LONG, RegistryIntent) { return std::nullopt; }

bool LacksAdministratorRight(LONG code) { return code == ERROR_ACCESS_DENIED; }

// Windows' registry writes its hives later on its own (RegFlushKey): nothing to warn of.
std::optional<std::string> RegistryChangeWarning() { return std::nullopt; }
