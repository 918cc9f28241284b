#include "usage.h"

namespace reg_tool {
namespace {

constexpr char kKeyHelp[] =
    "  CHAVE  HKLM\\SUBCHAVE ou HKEY_LOCAL_MACHINE\\SUBCHAVE (só HKEY_LOCAL_MACHINE existe aqui)\n";

constexpr char kViewHelp[] =
    "  /reg:32, /reg:64  aceitas para scripts do Windows; aqui há um só modo de exibição do "
    "Registro\n";

std::string QueryUsage() {
  return std::string(
             "REG QUERY CHAVE [/v [NOME] | /ve] [/s] [/f TEXTO] [/k] [/d] [/c] [/e]\n"
             "          [/reg:32 | /reg:64]\n\n") +
         kKeyHelp +
         "  /v     mostra só o valor NOME\n"
         "  /ve    mostra só o valor sem nome (Padrão)\n"
         "  /s     percorre todas as subchaves; com /v ou /ve, procura o valor nelas\n"
         "  /f     procura TEXTO nos nomes das subchaves, nos nomes dos valores e nos dados;\n"
         "         * vale qualquer texto e ? qualquer caractere (sem /f: *)\n"
         "  /k     procura só nos nomes das subchaves\n"
         "  /v     sem NOME, com /f: procura só nos nomes dos valores\n"
         "  /d     procura só nos dados\n"
         "  /c     diferencia maiúsculas de minúsculas\n"
         "  /e     aceita só nomes ou dados exatamente iguais a TEXTO\n" +
         kViewHelp;
}

std::string AddUsage() {
  return std::string(
             "REG ADD CHAVE [/v NOME | /ve] [/t TIPO] [/s SEPARADOR] [/d DADOS] [/f]\n"
             "        [/reg:32 | /reg:64]\n\n") +
         kKeyHelp +
         "  /v     nome do valor a gravar\n"
         "  /ve    grava o valor sem nome (Padrão), como também sem /v\n"
         "  /t     REG_SZ (se omitido) | REG_EXPAND_SZ | REG_MULTI_SZ | REG_BINARY |\n"
         "         REG_DWORD | REG_DWORD_LITTLE_ENDIAN | REG_DWORD_BIG_ENDIAN |\n"
         "         REG_QWORD | REG_NONE\n"
         "  /s     o caractere que separa os itens de REG_MULTI_SZ em DADOS (se omitido: \\0)\n"
         "  /d     os dados: texto; itens de REG_MULTI_SZ separados; dígitos\n"
         "         hexadecimais para REG_BINARY; decimal ou 0x hexadecimal para\n"
         "         REG_DWORD (obrigatório) e REG_QWORD\n"
         "  /f     substitui um valor existente sem perguntar\n" +
         kViewHelp + "Sem /v nem /ve, grava o valor (Padrão) da chave, texto vazio sem /d.\n";
}

std::string DeleteUsage() {
  return std::string("REG DELETE CHAVE [/v NOME | /ve | /va] [/f] [/reg:32 | /reg:64]\n\n") +
         kKeyHelp +
         "  /v     exclui o valor NOME\n"
         "  /ve    exclui o valor sem nome (Padrão)\n"
         "  /va    exclui todos os valores da chave\n"
         "  /f     exclui sem perguntar\n" +
         kViewHelp + "Sem /v, /ve nem /va, exclui a chave com todas as suas subchaves.\n";
}

std::string CopyUsage() {
  return std::string("REG COPY ORIGEM DESTINO [/s] [/f] [/reg:32 | /reg:64]\n\n") +
         "  ORIGEM, DESTINO  chaves como HKLM\\SUBCHAVE; o destino é criado se preciso\n"
         "  /s     copia também todas as subchaves da origem, com os seus valores\n"
         "  /f     substitui valores existentes no destino sem perguntar\n" +
         kViewHelp + "A cópia é feita inteira ou, se algo falhar, nada é alterado.\n";
}

std::string ExportUsage() {
  return std::string("REG EXPORT CHAVE ARQUIVO [/y] [/reg:32 | /reg:64]\n\n") + kKeyHelp +
         "  ARQUIVO  o arquivo .reg a gravar (Unicode, como o do regedit), com a chave\n"
         "           e todas as suas subchaves; um link, um dispositivo ou um pipe\n"
         "           nesse nome é recusado\n"
         "  /y       substitui um arquivo existente sem perguntar\n" +
         kViewHelp;
}

std::string ImportUsage() {
  return std::string("REG IMPORT ARQUIVO [/reg:32 | /reg:64]\n\n") +
         "  ARQUIVO  um arquivo .reg (\"Windows Registry Editor Version 5.00\" ou \"REGEDIT4\")\n"
         "           com chaves de HKEY_LOCAL_MACHINE, de até 256 MB; o arquivo inteiro é\n"
         "           conferido antes; ou tudo é aplicado, ou nada\n" +
         kViewHelp;
}

}  // namespace

const char *OperationName(Operation operation) {
  switch (operation) {
    case Operation::kQuery:
      return "QUERY";
    case Operation::kAdd:
      return "ADD";
    case Operation::kDelete:
      return "DELETE";
    case Operation::kCopy:
      return "COPY";
    case Operation::kExport:
      return "EXPORT";
    case Operation::kImport:
      return "IMPORT";
  }
  return "";
}

std::string GeneralUsage() {
  return "REG operação [parâmetros]\n"
         "\n"
         "  operação  QUERY | ADD | DELETE | COPY | EXPORT | IMPORT\n"
         "\n"
         "Código de saída: 0 em caso de sucesso, 1 em caso de falha, 2 para uma opção "
         "desconhecida.\n"
         "Para ajuda sobre uma operação, digite \"REG operação /?\", por exemplo \"REG QUERY "
         "/?\".\n";
}

std::string UsageOf(Operation operation) {
  switch (operation) {
    case Operation::kQuery:
      return QueryUsage();
    case Operation::kAdd:
      return AddUsage();
    case Operation::kDelete:
      return DeleteUsage();
    case Operation::kCopy:
      return CopyUsage();
    case Operation::kExport:
      return ExportUsage();
    case Operation::kImport:
      return ImportUsage();
  }
  return "";
}

}  // namespace reg_tool
