#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output.h"
#include "text.h"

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

// Names and data in a message come from the user, a file or the store: their
// control bytes are shown as \xHH, as query shows them on a terminal, and
// wherever stderr goes, since a log is read on a terminal later.
int Fail(const std::string &text) {
  std::fprintf(stderr, "ERRO: %s\n", EscapedForTerminal(text).c_str());
  return 1;
}

int FailOnLines(const std::string &text) {
  std::string shown;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    shown += EscapedForTerminal(text.substr(start, end - start));
    if (end == std::string::npos) break;
    shown += '\n';
    start = end + 1;
  }
  std::fprintf(stderr, "ERRO: %s\n", shown.c_str());
  return 1;
}

void Warn(const std::string &text) {
  std::fprintf(stderr, "AVISO: %s\n", EscapedForTerminal(text).c_str());
}

int Succeed() {
  Print(std::string(kSuccessLine) + "\n");
  // Made and seen, but not known to be on disk: still a success, told as a warning.
  if (const std::optional<std::string> warning = RegistryChangeWarning()) {
    Warn(*warning + ".");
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
