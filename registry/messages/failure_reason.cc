#include "registry_messages.h"
#include "store_texts.h"

namespace {

std::string CodeReason(LONG code, RegistryIntent intent) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "a chave ou o valor do Registro especificado não foi encontrado";
    case ERROR_ACCESS_DENIED:
      return intent == RegistryIntent::kChanging ? AccessDeniedForChangeReason()
                                                 : "acesso negado ao Registro";
    case ERROR_BADDB:
      return DamagedStoreReason();
    case ERROR_REGISTRY_IO_FAILED:
      return StoreIoFailureReason();
    case ERROR_BAD_PATHNAME:
      return "nome de chave inválido: use uma só \\ entre a raiz e a subchave";
    case ERROR_INVALID_PARAMETER:
      return "nome inválido: um nome de chave tem até 255 caracteres; um nome de valor, até "
             "16.383";
    case ERROR_FILENAME_EXCED_RANGE:
      return "a árvore de chaves ficaria com mais de 512 níveis";
    case ERROR_FILE_TOO_LARGE:
      return "o valor é grande demais: o Registro grava até 999.000.000 bytes por valor";
    case ERROR_WRITE_PROTECT:
      return "o Registro está em um sistema de arquivos somente leitura";
    case ERROR_KEY_DELETED:
      return "a chave foi excluída por outro programa durante a operação";
    case ERROR_BUSY:
      return "o Registro está ocupado por outro programa; tente novamente";
    case ERROR_DISK_FULL:
      return "o disco do Registro está cheio; libere espaço nele e tente novamente";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "memória insuficiente";
    default:
      return "o Registro respondeu com o erro " + std::to_string(code);
  }
}

}  // namespace

// The store's own reason only when it is the reason for this very code.
std::string RegistryFailureReason(LONG code, RegistryIntent intent) {
  if (std::optional<std::string> store = StoreProblemText(code, intent)) return *store;
  return CodeReason(code, intent);
}
