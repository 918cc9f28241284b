// reg's command lines, run as processes on a seeded store: exact output,
// the message on stderr and the exit status, step by step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reg_run.h"
#include "temp_store.h"

namespace {

constexpr char kOk[] = "A operação foi concluída com êxito.\n";
constexpr char kNotFound[] =
    "ERRO: O sistema não conseguiu localizar a chave ou o valor do Registro especificado.\n";
constexpr char kNoAnswer[] = "nenhuma resposta (fim da entrada)";
constexpr char kCancelled[] = "A operação foi cancelada; nada foi alterado.";

struct Step {
  std::vector<std::string> args;
  std::string out;
  std::string err;  // a phrase stderr must hold; "" when it must stay empty
  int status = 0;
  bool out_is_prefix = false;
  std::string input = "";  // stdin is a pipe, closed after this
};

struct CommandCase {
  const char *name;
  std::vector<Step> steps;
};

const std::string kKest = std::string("HKLM\\") + kKestKey;
const std::string kKestFull = std::string("HKEY_LOCAL_MACHINE\\") + kKestKey;

const std::string kKestListing = R"(
HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest\1.0.0
    server    REG_SZ    kest.example
    (Padrão)    REG_SZ    padrão

HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest\1.0.0\plugins
)";

const std::string kTypesListing = R"(
HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\types
    lista    REG_MULTI_SZ    um\0dois
    bytes    REG_BINARY    00FF10AB
    grande    REG_QWORD    0x123456789abcdef
    vazio    REG_NONE    
    caminho    REG_EXPAND_SZ    %HOME%\kest
    cortado    REG_SZ    ab
    curto    REG_DWORD    0102
    invertido    REG_DWORD_BIG_ENDIAN    0x2010000
    estranho    0x1234    7F

)";

// The starting key shows only its values, every key below it its name too.
const std::string kTreeListing = R"(
HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest

HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest\1.0.0
    server    REG_SZ    kest.example
    (Padrão)    REG_SZ    padrão

HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest\1.0.0\plugins
    count    REG_DWORD    0x3
)" + kTypesListing;

std::string OneValue(const std::string &key, const std::string &line) {
  return "\n" + key + "\n    " + line + "\n\n";
}

// reg query HKLM\SOFTWARE\vandrel /f kest /s: a key's name, a value's data, an expandable text's.
const std::string kSearchKestListing = R"(
HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest
HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest\1.0.0
    server    REG_SZ    kest.example

HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\types
    caminho    REG_EXPAND_SZ    %HOME%\kest

Fim da pesquisa: 3 correspondência(s) encontrada(s).
)";

Step Query(std::vector<std::string> args, std::string out) {
  args.insert(args.begin(), "query");
  return {args, std::move(out), "", 0};
}

Step Fails(std::vector<std::string> args, std::string err) {
  return {std::move(args), "", std::move(err), 1};
}

// A switch reg does not take ends with the status every program of ours gives it.
Step UnknownSwitch(std::vector<std::string> args, std::string err) {
  return {std::move(args), "", std::move(err), 2};
}

Step Succeeds(std::vector<std::string> args) { return {std::move(args), kOk, "", 0}; }

// Stdin is a pipe that holds `input`, as in a batch file.
Step Piped(std::vector<std::string> args, std::string input, std::string out, std::string err,
           int status) {
  return {std::move(args), std::move(out), std::move(err), status, false, std::move(input)};
}

Step UsagePrefix(std::vector<std::string> args, std::string first_line) {
  return {std::move(args), std::move(first_line) + "\n", "", 0, true};
}

// A question answered from a pipe: no echo, so reg ends its line.
const std::string kReplaceServer = "O valor server já existe. Substituir (Sim/Não)? \n";
const std::string kServerKept = OneValue(kKestFull, "server    REG_SZ    kest.example");
const std::string kServerReplaced = OneValue(kKestFull, "server    REG_SZ    novo.example");
const std::vector<std::string> kAddServer = {"add", kKest, "/v", "server", "/d", "novo.example"};

std::string EndOfSearch(int matches) {
  return "Fim da pesquisa: " + std::to_string(matches) + " correspondência(s) encontrada(s).\n";
}

const std::string kCopy = "HKLM\\SOFTWARE\\copia";
const std::string kCopyFull = "HKEY_LOCAL_MACHINE\\SOFTWARE\\copia";
const std::string kKestValues =
    "    server    REG_SZ    kest.example\n    (Padrão)    REG_SZ    padrão\n";
const std::string kReplaceCopied = "A chave " + kCopyFull +
                                   " já tem valores com os nomes dos copiados. Substituí-los "
                                   "(Sim/Não)? \n";

const CommandCase kCases[] = {
    // Query: layout, names, spellings.
    {"QueryListsValuesThenSubkeys", {Query({kKest}, kKestListing)}},
    {"QueryShowsEveryKindOfData", {Query({"HKLM\\SOFTWARE\\vandrel\\types"}, kTypesListing)}},
    {"QueryAcceptsTheLongRootInAnyCaseAndEchoesTheTypedPath",
     {Query({"hkey_local_machine\\software\\VANDREL\\kest\\1.0.0\\plugins"},
            OneValue("HKEY_LOCAL_MACHINE\\software\\VANDREL\\kest\\1.0.0\\plugins",
                     "count    REG_DWORD    0x3"))}},
    {"QueryIgnoresATrailingBackslash", {Query({kKest + "\\"}, kKestListing)}},
    {"QueryOfTheRoot", {Query({"HKLM"}, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\n")}},
    {"QueryOneValueWithDashAndCapitals",
     {Query({kKest, "-V", "server"}, OneValue(kKestFull, "server    REG_SZ    kest.example"))}},
    {"QueryTheDefaultValue",
     {Query({kKest, "/ve"}, OneValue(kKestFull, "(Padrão)    REG_SZ    padrão"))}},
    {"QueryRecursively", {Query({"HKLM\\SOFTWARE\\vandrel", "/s"}, kTreeListing)}},
    {"QuerySearchesTheTreeForAValue",
     {Query({"HKLM\\SOFTWARE", "/s", "/v", "count"},
            OneValue(kKestFull + "\\plugins", "count    REG_DWORD    0x3") +
                "Fim da pesquisa: 1 correspondência(s) encontrada(s).\n")}},
    {"QuerySearchWithoutMatches",
     {Query({"HKLM\\SOFTWARE", "/s", "/v", "porta"},
            "\nFim da pesquisa: 0 correspondência(s) encontrada(s).\n")}},

    {"QueryOfAKeyWithSubkeysOnlyShowsThemAlone",
     {Query({"HKLM\\SOFTWARE\\vandrel"},
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\n"
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\types\n")}},
    {"QueryOfADefaultValueNeverSet",
     {Query({"HKLM\\SOFTWARE\\vandrel\\types", "/ve"},
            OneValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\types",
                     "(Padrão)    REG_SZ    (valor não definido)"))}},
    {"QueryOfADefaultValueNeverSetOfAKeyWithout",
     {Query({kKest + "\\plugins", "/ve"},
            OneValue(kKestFull + "\\plugins", "(Padrão)    REG_SZ    (valor não definido)"))}},
    {"QueryRecursivelyOfAKeyEndingInABackslash",
     {Query({"HKLM\\SOFTWARE\\vandrel\\", "/s"}, kTreeListing)}},
    {"QueryOfAKeyEndingInTwoBackslashes",
     {Fails({"query", kKest + "\\\\"}, "termina em \\\\; use uma só \\ entre as partes")}},

    // Query: what is not there, and names that cannot be.
    {"QueryOfAMissingKey", {Fails({"query", "HKLM\\SOFTWARE\\nada"}, kNotFound)}},
    {"QueryOfAMissingValue", {Fails({"query", kKest, "/v", "porta"}, kNotFound)}},
    {"QueryOfAnotherRoot",
     {Fails({"query", "HKCU\\Software"}, "só a raiz HKEY_LOCAL_MACHINE (HKLM) existe aqui")}},
    {"QueryWithoutARoot", {Fails({"query", "SOFTWARE\\vandrel"}, "chave inválida")}},
    {"QueryOfAnotherComputer",
     {Fails({"query", "\\\\servidor\\HKLM\\SOFTWARE"}, "outro computador")}},
    {"QueryWithTwoBackslashesAfterTheRoot",
     {Fails({"query", "HKLM\\\\SOFTWARE"}, "nome de chave inválido")}},
    {"QueryOfAKeyNameTooLong",
     {Fails({"query", "HKLM\\" + std::string(256, 'k')}, "nome inválido")}},

    // Bad command lines.
    {"NoOperationShowsTheUsageOnStderr",
     {Fails({}, "ERRO: sintaxe inválida: falta a operação.\n\nREG operação [parâmetros]\n")}},
    {"UnknownOperation", {Fails({"move", "HKLM\\a", "HKLM\\b"}, "operação desconhecida: move")}},
    {"NoKey", {Fails({"query"}, "falta o nome da chave")}},
    {"UnknownOption", {UnknownSwitch({"query", "HKLM", "/x"}, "opção desconhecida: /x")}},
    {"OptionOfAnotherOperation", {Fails({"query", "HKLM", "/y"}, "/y não se usa com QUERY")}},
    {"AllValuesIsOnlyForDelete", {Fails({"add", "HKLM\\x", "/va"}, "/va não se usa com ADD")}},
    {"ValueOptionWithoutItsName", {Fails({"query", "HKLM", "/v"}, "falta o argumento de /v")}},
    {"TwoValueChoices",
     {Fails({"delete", kKest, "/v", "server", "/ve"}, "use só uma das opções /v, /ve e /va")}},
    {"RepeatedOption", {Fails({"add", "HKLM\\x", "/f", "/F"}, "opção repetida: /F")}},
    {"ExtraArgument", {Fails({"query", "HKLM", "extra"}, "argumento a mais: extra")}},
    {"DataWithoutAValueNameIsTheDefaultValue",
     {Succeeds({"add", "HKLM\\SOFTWARE\\x", "/d", "1"}),
      Query({"HKLM\\SOFTWARE\\x"},
            OneValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\x", "(Padrão)    REG_SZ    1"))}},
    {"ValueOptionTakesNoOptionForItsName",
     {Fails({"add", "HKLM\\SOFTWARE\\x", "/v", "/f"},
            "falta o argumento de /v (para o valor sem nome, use /ve)"),
      Fails({"query", "HKLM\\SOFTWARE\\x"}, kNotFound)}},
    {"SearchTextIsNoOption", {Fails({"query", "HKLM", "/f", "/k"}, "falta o argumento de /f")}},
    {"ExportWithoutAFile", {Fails({"export", kKest}, "falta o nome do arquivo")}},
    {"ExportToAnEmptyName", {Fails({"export", kKest, ""}, "o nome do arquivo está vazio")}},
    {"ImportWithoutAFile", {Fails({"import", "/reg:32"}, "falta o nome do arquivo")}},
    {"KeyIsNoOption", {Fails({"add", "/v", "x"}, "falta o nome da chave")}},

    // Help: on stdout with status 0; reg alone shows the usage on stderr.
    {"HelpOfTheToolWithSlash", {UsagePrefix({"/?"}, "REG operação [parâmetros]")}},
    {"HelpOfTheToolWithDash", {UsagePrefix({"-?"}, "REG operação [parâmetros]")}},
    {"HelpOfTheToolWithH", {UsagePrefix({"-h"}, "REG operação [parâmetros]")}},
    {"HelpOfTheToolWithLongOption", {UsagePrefix({"--help"}, "REG operação [parâmetros]")}},
    {"HelpOfQuery",
     {UsagePrefix({"QUERY", "/?"},
                  "REG QUERY CHAVE [/v [NOME] | /ve] [/s] [/f TEXTO] [/k] [/d] [/c] [/e]")}},
    {"HelpOfAdd",
     {UsagePrefix({"add", "-h"},
                  "REG ADD CHAVE [/v NOME | /ve] [/t TIPO] [/s SEPARADOR] [/d DADOS] [/f]")}},
    {"HelpOfDelete",
     {UsagePrefix({"delete", "-?"},
                  "REG DELETE CHAVE [/v NOME | /ve | /va] [/f] [/reg:32 | /reg:64]")}},
    {"HelpOfExport",
     {UsagePrefix({"export", "--help"}, "REG EXPORT CHAVE ARQUIVO [/y] [/reg:32 | /reg:64]")}},
    {"HelpOfImport", {UsagePrefix({"import", "/?"}, "REG IMPORT ARQUIVO [/reg:32 | /reg:64]")}},

    {"HelpOfTheToolWithSlashH", {UsagePrefix({"/h"}, "REG operação [parâmetros]")}},
    {"HelpOfAddWithCapitalH",
     {UsagePrefix({"add", "-H"},
                  "REG ADD CHAVE [/v NOME | /ve] [/t TIPO] [/s SEPARADOR] [/d DADOS] [/f]")}},
    {"HelpOfQueryWithSlashH",
     {UsagePrefix({"query", "/h"},
                  "REG QUERY CHAVE [/v [NOME] | /ve] [/s] [/f TEXTO] [/k] [/d] [/c] [/e]")}},
    {"HelpOfCopy",
     {UsagePrefix({"copy", "/?"}, "REG COPY ORIGEM DESTINO [/s] [/f] [/reg:32 | /reg:64]")}},
    {"HelpWithAnOptionIsAMistake", {Fails({"copy", "/h", "/s"}, "sintaxe inválida")}},
    {"HelpWithAnotherArgumentIsAMistake", {Fails({"/?", "query"}, "argumento a mais: query")}},
    {"HelpOfTheToolWithSlashHelp", {UsagePrefix({"/help"}, "REG operação [parâmetros]")}},
    {"HelpOfTheToolInCapitals", {UsagePrefix({"/HELP"}, "REG operação [parâmetros]")}},
    {"HelpOfQueryWithSlashHelp",
     {UsagePrefix({"query", "/Help"},
                  "REG QUERY CHAVE [/v [NOME] | /ve] [/s] [/f TEXTO] [/k] [/d] [/c] [/e]")}},
    {"AnUnknownSwitchOfTheTool",
     {UnknownSwitch({"-x"}, "ERRO: sintaxe inválida: opção desconhecida: -x.\n"
                            "Digite \"REG /?\" para ver o uso.\n"),
      UnknownSwitch({"/version"}, "opção desconhecida: /version"),
      UnknownSwitch({"--version"}, "opção desconhecida: --version")}},

    // The 32- and 64-bit views of reg.exe are one here.
    {"QueryIn32BitView",
     {Query({kKest, "/v", "server", "/reg:32"}, kServerKept),
      Query({kKest, "/REG:64", "/v", "server"}, kServerKept)}},
    {"AddAndDeleteInEitherView",
     {Succeeds({"add", kKest, "/v", "porta", "/d", "1", "/reg:64"}),
      Query({kKest, "/v", "porta", "/reg:32"}, OneValue(kKestFull, "porta    REG_SZ    1")),
      Succeeds({"delete", kKest, "/v", "porta", "/f", "/reg:32"}),
      Fails({"query", kKest, "/v", "porta"}, kNotFound)}},
    {"OnlyOneView",
     {Fails({"query", kKest, "/reg:32", "/reg:64"}, "use só uma das opções /reg:32 e /reg:64")}},
    {"NoOtherView", {UnknownSwitch({"query", kKest, "/reg:16"}, "opção desconhecida: /reg:16")}},

    // Keys typed wrong: each says what is wrong.
    {"KeyWithForwardSlashes",
     {Fails({"query", "HKLM/SOFTWARE/vandrel"},
            "ERRO: a chave HKLM/SOFTWARE/vandrel separa as suas partes com /; use \\, como em "
            "HKLM\\SOFTWARE.\n")}},
    {"KeyWhoseBackslashesTheShellAte",
     {Fails({"add", "HKLMSOFTWAREvandrel", "/v", "a", "/d", "b", "/f"},
            "ERRO: a chave HKLMSOFTWAREvandrel não tem \\ depois da raiz HKLM; se a chave foi "
            "digitada sem aspas, o shell removeu as barras invertidas: coloque-a entre aspas "
            "simples, como em 'HKLM\\SOFTWARE\\...'.\n")}},
    {"LongRootWhoseBackslashesTheShellAte",
     {Fails({"query", "HKEY_LOCAL_MACHINESOFTWARE"},
            "não tem \\ depois da raiz HKEY_LOCAL_MACHINE")}},
    {"EmptyKey",
     {Fails({"query", ""}, "ERRO: o nome da chave está vazio; escreva-o como HKLM\\SUBCHAVE.\n")}},

    // Data that does not fit its type changes nothing.
    {"UnknownType",
     {Fails({"add", "HKLM\\SOFTWARE\\x", "/v", "a", "/t", "REG_TEXTO", "/d", "1"},
            "tipo desconhecido: REG_TEXTO"),
      Fails({"query", "HKLM\\SOFTWARE\\x"}, kNotFound)}},
    {"DwordThatIsNotANumber",
     {Fails({"add", "HKLM\\SOFTWARE\\x", "/v", "a", "/t", "REG_DWORD", "/d", "12abc"},
            "REG_DWORD pede um número de 0 a 4294967295"),
      Fails({"query", "HKLM\\SOFTWARE\\x"}, kNotFound)}},
    {"DwordTooLarge",
     {Fails({"add", kKest, "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"}, "REG_DWORD pede"),
      Fails({"query", kKest, "/v", "a"}, kNotFound)}},
    {"DwordWithTwoHexPrefixes",
     {Fails({"add", kKest, "/v", "a", "/t", "REG_DWORD", "/d", "0x0x10"},
            "REG_DWORD pede um número de 0 a 4294967295 (decimal ou 0x hexadecimal), não "
            "\"0x0x10\""),
      Fails({"query", kKest, "/v", "a"}, kNotFound)}},
    {"EmptyDword",
     {Fails({"add", kKest, "/v", "a", "/t", "REG_DWORD", "/d", ""}, "REG_DWORD pede um número"),
      Fails({"query", kKest, "/v", "a"}, kNotFound)}},
    {"EmptyQword",
     {Fails({"add", kKest, "/v", "a", "/t", "REG_QWORD", "/d", ""}, "REG_QWORD pede um número")}},
    {"HexPrefixWithoutDigits",
     {Fails({"add", kKest, "/v", "a", "/t", "REG_QWORD", "/d", "0x"}, "REG_QWORD pede um número")}},
    {"NegativeHexQword",
     {Fails({"add", kKest, "/v", "a", "/t", "REG_QWORD", "/d", "-0x1"}, "REG_QWORD pede")}},
    {"BinaryThatIsNotHex",
     {Fails({"add", kKest, "/v", "a", "/t", "REG_BINARY", "/d", "0xAB"}, "dígitos hexadecimais")}},
    {"MultiStringWithAnEmptyItem",
     {Fails({"add", kKest, "/v", "a", "/t", "REG_MULTI_SZ", "/d", "um\\0\\0dois"},
            "REG_MULTI_SZ não aceita itens vazios")}},

    // Add.
    {"AddCreatesEveryMissingKeyAndTheValue",
     {Succeeds({"add", "HKLM\\SOFTWARE\\novo\\a\\b", "/v", "nome", "/d", "valor com espaço"}),
      Query(
          {"HKLM\\SOFTWARE\\novo", "/s"},
          "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\novo\\a\n\n"
          "HKEY_LOCAL_MACHINE\\SOFTWARE\\novo\\a\\b\n    nome    REG_SZ    valor com espaço\n\n")}},
    {"AddOfAKeyAloneStoresAnEmptyDefaultValue",
     {Succeeds({"add", "HKLM\\SOFTWARE\\só"}),
      Query({"HKLM\\SOFTWARE\\só"},
            OneValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\só", "(Padrão)    REG_SZ    "))}},
    {"AddOfAnExistingKeyAsksBeforeReplacingItsDefaultValue",
     {Piped({"add", kKest}, "", "O valor (Padrão) já existe. Substituir (Sim/Não)? \n", kNoAnswer,
            1),
      Query({kKest}, kKestListing)}},
    {"AddOfAnExistingKeyWithForceEmptiesOnlyItsDefaultValue",
     {Succeeds({"add", kKest, "/f"}),
      Query({kKest}, "\n" + kKestFull +
                         "\n    server    REG_SZ    kest.example\n    (Padrão)    REG_SZ    \n\n" +
                         kKestFull + "\\plugins\n")}},
    {"AddOfEachType",
     {Succeeds({"add", kKest, "/v", "e", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%"}),
      Succeeds({"add", kKest, "/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}),
      Succeeds({"add", kKest, "/v", "b", "/t", "REG_BINARY", "/d", "cafe01"}),
      Succeeds({"add", kKest, "/v", "d", "/t", "REG_DWORD", "/d", "0xFF"}),
      Succeeds({"add", kKest, "/v", "q", "/t", "reg_qword", "/d", "4294967296"}),
      Succeeds({"add", kKest, "/v", "n", "/t", "REG_NONE", "/d", "x"}),
      Succeeds({"add", kKest, "/v", "g", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "456"}),
      Query({kKest, "/v", "e"}, OneValue(kKestFull, "e    REG_EXPAND_SZ    %TEMP%")),
      Query({kKest, "/v", "m"}, OneValue(kKestFull, "m    REG_MULTI_SZ    a\\0b")),
      Query({kKest, "/v", "b"}, OneValue(kKestFull, "b    REG_BINARY    CAFE01")),
      Query({kKest, "/v", "d"}, OneValue(kKestFull, "d    REG_DWORD    0xff")),
      Query({kKest, "/v", "q"}, OneValue(kKestFull, "q    REG_QWORD    0x100000000")),
      Query({kKest, "/v", "n"}, OneValue(kKestFull, "n    REG_NONE    78000000")),
      Query({kKest, "/v", "g"}, OneValue(kKestFull, "g    REG_DWORD_BIG_ENDIAN    0x1c8"))}},
    {"AddOverwritesWithForce",
     {Succeeds({"add", kKest, "/v", "SERVER", "/d", "novo.example", "/f"}),
      Query({kKest, "/v", "server"}, OneValue(kKestFull, "server    REG_SZ    novo.example"))}},
    {"AddOfTheDefaultValue",
     {Succeeds({"add", kKest, "/ve", "/d", "outro", "/f"}),
      Query({kKest, "/ve"}, OneValue(kKestFull, "(Padrão)    REG_SZ    outro"))}},
    {"AddOfANewValueNeedsNoAnswer",
     {Succeeds({"add", kKest, "/v", "porta", "/t", "REG_DWORD", "/d", "8080"}),
      Query({kKest, "/v", "porta"}, OneValue(kKestFull, "porta    REG_DWORD    0x1f90"))}},
    {"AddOverExistingValueAtTheEndOfInput",
     {Piped(kAddServer, "", kReplaceServer, kNoAnswer, 1),
      Query({kKest, "/v", "server"}, kServerKept)}},
    {"AddTakesYesFromAPipe",
     {Piped(kAddServer, "y\n", kReplaceServer + kOk, "", 0),
      Query({kKest, "/v", "server"}, kServerReplaced)}},
    {"AddTakesSimWithoutALineEnd",
     {Piped(kAddServer, "Sim", kReplaceServer + kOk, "", 0),
      Query({kKest, "/v", "server"}, kServerReplaced)}},
    {"AddTakesNoFromAPipe",
     {Piped(kAddServer, "n\n", kReplaceServer, kCancelled, 1),
      Query({kKest, "/v", "server"}, kServerKept)}},
    {"AddAsksAgainAfterAnUnclearAnswerFromAPipe",
     {Piped(kAddServer, "talvez\ns\n", kReplaceServer + kReplaceServer + kOk, "", 0),
      Query({kKest, "/v", "server"}, kServerReplaced)}},
    {"AddStopsAskingAtTheEndOfInput",
     {Piped(kAddServer, "talvez\n", kReplaceServer + kReplaceServer, kNoAnswer, 1),
      Query({kKest, "/v", "server"}, kServerKept)}},

    // REG_MULTI_SZ items parted by a separator of one's own.
    {"AddMultiStringWithASeparator",
     {Succeeds({"add", kKest, "/v", "m", "/t", "REG_MULTI_SZ", "/s", ",", "/d", "um,dois\\0três"}),
      Query({kKest, "/v", "m"}, OneValue(kKestFull, "m    REG_MULTI_SZ    um\\0dois\\0três"))}},
    {"AddMultiStringWithANonAsciiSeparator",
     {Succeeds({"add", kKest, "/v", "m", "/t", "REG_MULTI_SZ", "/s", "§", "/d", "a§b"}),
      Query({kKest, "/v", "m"}, OneValue(kKestFull, "m    REG_MULTI_SZ    a\\0b"))}},
    {"SeparatorIsOneCharacter",
     {Fails({"add", kKest, "/v", "m", "/t", "REG_MULTI_SZ", "/s", ",,", "/d", "a,,b"},
            "o separador de /s é um só caractere, não \",,\"")}},
    {"SeparatorOnlyForMultiStrings",
     {Fails({"add", kKest, "/v", "m", "/s", ",", "/d", "a,b"},
            "/s só se usa com /t REG_MULTI_SZ")}},
    {"SeparatorLeavesNoEmptyItem",
     {Fails({"add", kKest, "/v", "m", "/t", "REG_MULTI_SZ", "/s", ",", "/d", ",a"},
            "REG_MULTI_SZ não aceita itens vazios (,, ou , no início)")}},

    // Delete.
    {"DeleteOfNamesWithSlashes",
     {Succeeds(
          {"add", "HKLM\\SOFTWARE\\https://winehq.org", "/v", "count/up", "/d", "one/two", "/f"}),
      Succeeds({"add", "HKLM\\SOFTWARE\\https://winehq.org", "/v", "\\foo\\bar", "/f"}),
      Succeeds({"delete", "HKLM\\SOFTWARE\\https://winehq.org", "/v", "count/up", "/f"}),
      Succeeds({"delete", "HKLM\\SOFTWARE\\https://winehq.org", "/v", "\\foo\\bar", "/f"}),
      // A named value leaves the unnamed one unset: the key has no values now.
      Query({"HKLM\\SOFTWARE\\https://winehq.org"}, "\n"),
      Succeeds({"delete", "HKLM\\SOFTWARE\\https://winehq.org\\", "/f"}),
      Fails({"query", "HKLM\\SOFTWARE\\https://winehq.org"}, kNotFound)}},
    {"DeleteOfTheKeyTwice",
     {Succeeds({"delete", kKest, "/f"}), Fails({"delete", kKest, "/f"}, kNotFound)}},
    {"HelpOfDeleteWithSlashH",
     {UsagePrefix({"delete", "/h"},
                  "REG DELETE CHAVE [/v NOME | /ve | /va] [/f] [/reg:32 | /reg:64]")}},
    {"DeleteOneValue",
     {Succeeds({"delete", kKest, "/v", "Server", "/f"}),
      Fails({"query", kKest, "/v", "server"}, kNotFound),
      Query({kKest, "/ve"}, OneValue(kKestFull, "(Padrão)    REG_SZ    padrão"))}},
    {"DeleteTheDefaultValue",
     {Succeeds({"delete", kKest, "/ve", "/f"}),
      Query({kKest}, "\n" + kKestFull + "\n    server    REG_SZ    kest.example\n\n" + kKestFull +
                         "\\plugins\n")}},
    {"DeleteAllValuesKeepsSubkeys",
     {Succeeds({"delete", kKest, "/va", "/f"}), Query({kKest}, "\n" + kKestFull + "\\plugins\n")}},
    {"DeleteAKeyWithItsSubtree",
     {Succeeds({"delete", "HKLM\\SOFTWARE\\vandrel", "/f"}), Query({"HKLM\\SOFTWARE"}, "\n"),
      Fails({"query", kKest + "\\plugins"}, kNotFound)}},
    {"DeleteOfAMissingKey", {Fails({"delete", "HKLM\\SOFTWARE\\nada", "/f"}, kNotFound)}},
    {"DeleteOfAMissingValue", {Fails({"delete", kKest, "/v", "porta", "/f"}, kNotFound)}},
    {"DeleteOfTheRoot",
     {Fails({"delete", "HKLM", "/f"}, "a raiz HKEY_LOCAL_MACHINE não pode ser excluída")}},
    {"DeleteOfAHive",
     {Fails({"delete", "HKLM\\SOFTWARE", "/f"},
            "as chaves logo abaixo de HKEY_LOCAL_MACHINE não podem ser excluídas"),
      Query({kKest, "/v", "server"},
            "\n" + kKestFull + "\n    server    REG_SZ    kest.example\n\n")}},
    {"DeleteOfAKeyAtTheEndOfInput",
     {Piped({"delete", "HKLM\\SOFTWARE\\vandrel"}, "",
            "Excluir permanentemente a chave HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel e todas as "
            "suas subchaves (Sim/Não)? \n",
            kNoAnswer, 1),
      Query({"HKLM\\SOFTWARE\\vandrel", "/s"}, kTreeListing)}},
    {"DeleteOfAKeyOnYesFromAPipe",
     {Piped({"delete", "HKLM\\SOFTWARE\\vandrel"}, "s\n",
            "Excluir permanentemente a chave HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel e todas as "
            "suas subchaves (Sim/Não)? \n" +
                std::string(kOk),
            "", 0),
      Fails({"query", "HKLM\\SOFTWARE\\vandrel"}, kNotFound)}},
    {"DeleteOfAValueAtTheEndOfInput",
     {Piped({"delete", kKest, "/v", "server"}, "",
            "Excluir o valor server da chave " + kKestFull + " (Sim/Não)? \n", kNoAnswer, 1),
      Query({kKest}, kKestListing)}},
    {"DeleteOfAllValuesAtTheEndOfInput",
     {Piped({"delete", kKest, "/va"}, "",
            "Excluir todos os valores da chave " + kKestFull + " (Sim/Não)? \n", kNoAnswer, 1),
      Query({kKest}, kKestListing)}},

    // Copy: the values, with /s the tree, asking before it replaces a value.
    {"CopyTheValues",
     {Succeeds({"copy", kKest, kCopy}),
      Query({kCopy, "/s"}, "\n" + kCopyFull + "\n" + kKestValues + "\n")}},
    {"CopyTheTree",
     {Succeeds({"copy", kKest, kCopy, "/s"}),
      Query({kCopy, "/s"}, "\n" + kCopyFull + "\n" + kKestValues + "\n" + kCopyFull +
                               "\\plugins\n    count    REG_DWORD    0x3\n\n")}},
    {"CopyOfAKeyWithoutValuesMakesTheKey",
     {Succeeds({"copy", "HKLM\\SOFTWARE\\vandrel", kCopy + "\\"}), Query({kCopy}, "\n")}},
    {"CopyIntoAKeyWithTheValuesAsks",
     {Succeeds({"add", kCopy, "/v", "server", "/d", "outro", "/f"}),
      Piped({"copy", kKest, kCopy}, "", kReplaceCopied, kNoAnswer, 1),
      Piped({"copy", kKest, kCopy}, "n\n", kReplaceCopied, kCancelled, 1),
      Query({kCopy, "/v", "server"}, OneValue(kCopyFull, "server    REG_SZ    outro"))}},
    {"CopyIntoAKeyWithTheValuesOnYes",
     {Succeeds({"add", kCopy, "/v", "server", "/d", "outro", "/f"}),
      Piped({"copy", kKest, kCopy}, "s\n", kReplaceCopied + kOk, "", 0),
      Query({kCopy, "/v", "server"}, OneValue(kCopyFull, "server    REG_SZ    kest.example"))}},
    {"CopyWithForceKeepsTheOtherValues",
     {Succeeds({"add", kCopy, "/v", "extra", "/d", "fica", "/f"}),
      Succeeds({"add", kCopy, "/v", "server", "/d", "outro", "/f"}),
      Succeeds({"copy", kKest, kCopy, "/f"}),
      Query({kCopy}, "\n" + kCopyFull + "\n    extra    REG_SZ    fica\n" + kKestValues + "\n")}},
    {"CopyIntoAKeyWithOtherValuesNeedsNoAnswer",
     {Succeeds({"add", kCopy, "/v", "extra", "/d", "fica", "/f"}),
      Succeeds({"copy", kKest, kCopy})}},
    {"CopyIntoItsOwnSubtreeCopiesWhatWasThere",
     {Succeeds({"copy", "HKLM\\SOFTWARE\\vandrel", "HKLM\\SOFTWARE\\vandrel\\kest\\dentro", "/s"}),
      Query({"HKLM\\SOFTWARE\\vandrel\\kest\\dentro\\kest\\1.0.0", "/v", "server"},
            OneValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\dentro\\kest\\1.0.0",
                     "server    REG_SZ    kest.example")),
      Fails({"query", "HKLM\\SOFTWARE\\vandrel\\kest\\dentro\\kest\\dentro"}, kNotFound)}},
    {"CopyOntoItself",
     {Fails({"copy", kKest, kKest + "\\", "/f"}, "a origem e o destino são a mesma chave")}},
    {"CopyOntoItselfInOtherCase",
     {Fails({"copy", kKest, "hkey_local_machine\\software\\VANDREL\\kest\\1.0.0", "/s", "/f"},
            "a origem e o destino são a mesma chave")}},
    {"CopyToTheRoot", {Fails({"copy", kKest, "HKLM\\", "/f"}, "não pode ser o destino")}},
    {"CopyOfAMissingKey",
     {Fails({"copy", "HKLM\\SOFTWARE\\nada", kCopy, "/f"}, kNotFound),
      Fails({"query", kCopy}, kNotFound)}},
    {"CopyWithoutADestination", {Fails({"copy", kKest, "/f"}, "falta o nome da chave de destino")}},
    {"CopyWithAnOptionBeforeTheDestination",
     {Fails({"copy", kKest, "/s", kCopy}, "falta o nome da chave de destino")}},
    {"CopyTakesNoOtherOption", {UnknownSwitch({"copy", kKest, kCopy, "/a"}, "opção desconhecida: /a")}},

    // Query /f: key names, value names and data, as reg.exe searches them.
    {"SearchOneKey",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/f", "kest"},
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\n" + EndOfSearch(1))}},
    {"SearchTheTree", {Query({"HKLM\\SOFTWARE\\vandrel", "/f", "KEST", "/s"}, kSearchKestListing)}},
    {"SearchKeyNamesOnly",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/f", "kest", "/s", "/k"},
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\n" + EndOfSearch(1))}},
    {"SearchDataOnly",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/f", "kest", "/s", "/d"},
            "\n" + kKestFull + "\n    server    REG_SZ    kest.example\n\n" +
                "HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\types\n"
                "    caminho    REG_EXPAND_SZ    %HOME%\\kest\n\n" +
                EndOfSearch(2))}},
    {"SearchValueNames",
     {Query({"HKLM\\SOFTWARE", "/s", "/f", "COUN"},
            OneValue(kKestFull + "\\plugins", "count    REG_DWORD    0x3") + EndOfSearch(1))}},
    {"SearchDataAsQueryShowsIt",
     {Query({"HKLM\\SOFTWARE", "/s", "/f", "0x3", "/d"},
            OneValue(kKestFull + "\\plugins", "count    REG_DWORD    0x3") + EndOfSearch(1))}},
    {"SearchCaseSensitive",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/f", "KEST", "/s", "/c"}, "\n" + EndOfSearch(0))}},
    {"SearchExact",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/f", "kest.example", "/e"},
            "\n" + kKestFull + "\n    server    REG_SZ    kest.example\n\n" + EndOfSearch(1)),
      Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/f", "kest.exampl", "/e"}, "\n" + EndOfSearch(0))}},
    {"SearchWithAStar",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/f", "kest.*"},
            "\n" + kKestFull + "\n    server    REG_SZ    kest.example\n\n" + EndOfSearch(1))}},
    {"SearchWithAQuestionMark",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/k", "/f", "K?ST"},
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\n" + EndOfSearch(1))}},
    {"SearchQuestionMarkIsOneCharacterBeyondAscii",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/d", "/e", "/f", "padr?o"},
            "\n" + kKestFull + "\n    (Padrão)    REG_SZ    padrão\n\n" + EndOfSearch(1))}},
    {"SearchExactWithAStar",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/e", "/f", "*.example"},
            "\n" + kKestFull + "\n    server    REG_SZ    kest.example\n\n" + EndOfSearch(1)),
      Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/e", "/f", "*.exampl"}, "\n" + EndOfSearch(0))}},
    {"SearchStarCaseSensitive",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/c", "/f", "KEST*"}, "\n" + EndOfSearch(0))}},
    {"SearchValueNamesOnly",
     {Query({"HKLM\\SOFTWARE\\vandrel", "/s", "/e", "/f", "e*", "/v"},
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\types\n    estranho    0x1234    7F\n\n" +
                EndOfSearch(1))}},
    {"SearchWithoutTextIsForAnything",
     {Query({kKest, "/s", "/k"}, "\n" + kKestFull + "\\plugins\n" + EndOfSearch(1))}},
    {"SearchForNothing", {Fails({"query", kKest, "/f", ""}, "o texto de /f está vazio")}},
    {"SearchIsNotForOneValue",
     {Fails({"query", kKest, "/f", "x", "/v", "server"}, "/f não se usa com /v NOME nem /ve")}},
};

void PrintTo(const CommandCase &test, std::ostream *out) { *out << test.name; }

class RegCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(RegCommand, PrintsAndExitsAsExpected) {
  test_support::TempStore store;
  SeedStore();
  for (const Step &step : GetParam().steps) {
    SCOPED_TRACE(testing::PrintToString(step.args));
    test_support::ProcessOptions options;
    options.input = step.input;
    const test_support::ProcessResult run = RunReg(step.args, options);
    EXPECT_EQ(run.exit_status, step.status);
    if (step.out_is_prefix) {
      EXPECT_EQ(run.out.substr(0, step.out.size()), step.out);
    } else {
      EXPECT_EQ(run.out, step.out);
    }
    if (step.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(step.err), std::string::npos) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RegCommand, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CommandCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
