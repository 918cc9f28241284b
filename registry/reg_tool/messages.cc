#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output.h"

namespace reg_tool {
namespace {

constexpr char kSuccessLine[] = "A operação foi concluída com êxito.";
constexpr char kNotFoundLine[] =
    "O sistema não conseguiu localizar a chave ou o valor do Registro especificado.";

}  // namespace

// A missing key or value is told in the words of pt-BR Windows' reg.exe;
// every other reason comes from the one table of reasons.
int FailWith(LONG code, RegistryIntent intent) {
  if (code == ERROR_FILE_NOT_FOUND) return Fail(kNotFoundLine);
  return Fail(RegistryFailureReason(code, intent) + ".");
}

int Fail(const std::string &text) {
  std::fprintf(stderr, "ERRO: %s\n", text.c_str());
  return 1;
}

int Succeed() {
  Print(std::string(kSuccessLine) + "\n");
  // Made and seen, but not known to be on disk: still a success, told as a warning.
  if (const std::optional<std::string> warning = RegistryChangeWarning()) {
    std::fprintf(stderr, "AVISO: %s.\n", warning->c_str());
  }
  return 0;
}

std::string SystemErrorText(int error) {
  switch (error) {
    case ENOENT:
      return "o arquivo ou a pasta não existe";
    case EACCES:
    case EPERM:
      return "permissão negada";
    case EISDIR:
      return "é uma pasta";
    case ENOTDIR:
      return "uma parte do caminho não é uma pasta";
    case ENOSPC:
    case EDQUOT:
      return "o disco está cheio";
    case EROFS:
      return "o sistema de arquivos é somente leitura";
    case ENAMETOOLONG:
      return "o nome é longo demais";
    case ELOOP:
      return "links simbólicos demais no caminho";
    case EIO:
      return "erro de entrada e saída";
    case EPIPE:
      return "a saída foi fechada";
    case EBADF:
      return "a saída não está aberta";
    default:
      return std::string("erro do sistema ") + std::to_string(error) + " (" + std::strerror(error) +
             ")";
  }
}

}  // namespace reg_tool
