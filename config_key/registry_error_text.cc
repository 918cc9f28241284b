#include "config_key.h"

std::string RegistryErrorText(LONG code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      return "acesso negado; são necessários direitos de administrador para alterar as "
             "configurações da máquina";
    case ERROR_BADDB:
      return "o banco de dados do registro está danificado";
    case ERROR_DISK_FULL:
      return "o disco está cheio";
    case ERROR_WRITE_PROTECT:
      return "o registro está em um sistema de arquivos somente leitura";
    case ERROR_BUSY:
      return "o registro está ocupado por outro programa";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "memória insuficiente";
    default:
      return "erro " + std::to_string(code) + " do registro";
  }
}
