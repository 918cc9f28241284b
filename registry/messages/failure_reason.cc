#include "registry_messages.h"
#include "store_texts.h"

std::string RegistryFailureReason(LONG code, RegistryIntent intent) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "a chave ou o valor do registro especificado não foi encontrado";
    case ERROR_ACCESS_DENIED:
      return intent == RegistryIntent::kChanging ? AccessDeniedForChangeReason()
                                                 : "acesso negado ao registro";
    case ERROR_BADDB:
      return DamagedStoreReason();
    case ERROR_REGISTRY_IO_FAILED:
      return StoreIoFailureReason();
    case ERROR_BAD_PATHNAME:
      return "nome de chave inválido: entre a raiz e a subchave vai uma só \\";
    case ERROR_INVALID_PARAMETER:
      return "nome inválido: chaves têm até 255 caracteres e valores até 16383";
    case ERROR_KEY_DELETED:
      return "a chave foi excluída por outro programa durante a operação";
    case ERROR_BUSY:
      return "o registro está ocupado por outro programa; tente de novo";
    case ERROR_DISK_FULL:
      return "o disco está cheio";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "memória insuficiente";
    default:
      return "o registro respondeu com o erro " + std::to_string(code);
  }
}
