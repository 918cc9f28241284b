#include "messages.h"

#include <cstdio>

#include "registry_store.h"

namespace reg_tool {
namespace {

constexpr char kSuccessLine[] = "A operação foi concluída com êxito.";

std::string StoreFile() { return winreg::StoreFilePath(); }

}  // namespace

std::string RegistryFailureText(LONG code, Intent intent) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "a chave ou o valor do registro especificado não foi encontrado.";
    case ERROR_ACCESS_DENIED:
      return intent == Intent::kChange ? "acesso negado. São necessários direitos de administrador (root) para "
                        "alterar as configurações da máquina."
                      : "acesso negado ao registro.";
    case ERROR_BADDB:
      return "o arquivo do registro " + StoreFile() +
             " está danificado ou não é um registro; ele foi deixado como estava, sem nenhuma "
             "alteração.";
    case ERROR_BAD_PATHNAME:
      return "nome de chave inválido: entre a raiz e a subchave vai uma só \\.";
    case ERROR_INVALID_PARAMETER:
      return "nome inválido: chaves têm até 255 caracteres e valores até 16383.";
    case ERROR_KEY_DELETED:
      return "a chave foi excluída por outro programa durante a operação.";
    case ERROR_BUSY:
      return "o registro está ocupado por outro programa; tente de novo.";
    case ERROR_DISK_FULL:
      return "o disco está cheio.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "memória insuficiente.";
    case ERROR_REGISTRY_IO_FAILED:
      return "falha de leitura ou gravação no arquivo do registro " + StoreFile() + ".";
    default:
      return "o registro respondeu com o erro " + std::to_string(code) + ".";
  }
}

int Fail(const std::string &text) {
  std::fprintf(stderr, "ERRO: %s\n", text.c_str());
  return 1;
}

int FailWith(LONG code, Intent intent) { return Fail(RegistryFailureText(code, intent)); }

int Succeed() {
  std::printf("%s\n", kSuccessLine);
  return 0;
}

}  // namespace reg_tool
