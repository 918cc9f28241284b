// reg import: what each form of .reg file changes, and that a file with a
// line that cannot be used changes nothing and names that line.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "reg_files.h"
#include "reg_run.h"
#include "registry_limits.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using namespace std::string_literals;

constexpr char kOk[] = "A operação foi concluída com êxito.\n";
constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n\n";

std::string Key(const std::string &path) { return "[" + path + "]\n"; }

std::string Val(const std::string &name, DWORD type, const std::string &bytes) {
  return name + " " + std::to_string(type) + " " + test_support::Hex(bytes) + "\n";
}

// The store every case starts from, as DumpKey("SOFTWARE") shows it.
void SeedBase() {
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\base", "keep", REG_SZ, "sim\0"s), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\base\\sub", "n", REG_DWORD, "\x01\0\0\0"s),
            ERROR_SUCCESS);
}
const std::string kBaseSub = Key("SOFTWARE\\base\\sub") + Val("n", REG_DWORD, "\x01\0\0\0"s);
const std::string kBase =
    Key("SOFTWARE") + Key("SOFTWARE\\base") + Val("keep", REG_SZ, "sim\0"s) + kBaseSub;

struct ImportCase {
  const char *name;
  std::string file;
  std::string after;  // DumpKey("SOFTWARE")
};

void PrintTo(const ImportCase &test, std::ostream *out) { *out << test.name; }

const ImportCase kCases[] = {
    {"CommentsWhereRegeditTakesThem",
     UnicodeRegFile(std::string(kHeader) +
                    "#comment\n;comment\n  ;indented\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo]\n"
                    ";between\n\"a\"=\"1\"  ;comment\n\"s\"=\"x;y\";comment\n"
                    "\"d\"=dword:00000004;comment\n\"e\"=dword:00000005 ;comment\n"
                    "\"h\"=hex:01,02,\\\n;inside\n  03 ;end\n@=\"p\"\t;tab\n"),
     kBase + Key("SOFTWARE\\novo") + Val("a", REG_SZ, "1\0"s) + Val("s", REG_SZ, "x;y\0"s) +
         Val("d", REG_DWORD, "\x04\0\0\0"s) + Val("e", REG_DWORD, "\x05\0\0\0"s) +
         Val("h", REG_BINARY, "\x01\x02\x03"s) + Val("", REG_SZ, "p\0"s)},
    {"ContinuedDataAsRegeditReadsIt",
     AnsiRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo]\n"
                 "\"a\"=hex:01,\\\n\n  \t\n  02,\\;comment\n  ;comment\n  03,\n"
                 "\"b\"=hex:04,05,\\"),
     kBase + Key("SOFTWARE\\novo") + Val("a", REG_BINARY, "\x01\x02\x03"s) +
         Val("b", REG_BINARY, "\x04\x05"s)},
    {"KeyNamesEndingInBackslashes",
     AnsiRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo\\]\n\"a\"=\"1\"\n"
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo\\\\\\]\n\"b\"=\"2\"\n"),
     kBase + Key("SOFTWARE\\novo") + Val("a", REG_SZ, "1\0"s) + Val("b", REG_SZ, "2\0"s)},
    {"CommentsInARegedit4File",
     AnsiRegFile("REGEDIT4\n#comment\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo]\n"
                 "\"a\"=\"1\" ;comment\n\"d\"=dword:00000004;comment\n"),
     kBase + Key("SOFTWARE\\novo") + Val("a", REG_SZ, "1\0"s) + Val("d", REG_DWORD, "\x04\0\0\0"s)},
    {"CreatesKeysAndSetsValues",
     UnicodeRegFile(std::string(kHeader) +
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo]\n\"a\"=\"b\"\n@=\"padrão\"\n\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo\\vazia]\n\n"),
     kBase + Key("SOFTWARE\\novo") + Val("a", REG_SZ, "b\0"s) + Val("", REG_SZ, "padrão\0"s) +
         Key("SOFTWARE\\novo\\vazia")},
    {"DeletesAKeyWithItsSubkeys",
     UnicodeRegFile(std::string(kHeader) + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\base]\n"),
     Key("SOFTWARE")},
    {"DeletesAValue",
     UnicodeRegFile(std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\base]\n\"keep\"=-\n"),
     Key("SOFTWARE") + Key("SOFTWARE\\base") + kBaseSub},
    {"DeletingWhatIsMissingIsNoError",
     UnicodeRegFile(std::string(kHeader) +
                    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\nada]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\base]\n"
                    "\"nada\"=-\n"),
     kBase},
    {"ReplacesAValue",
     UnicodeRegFile(std::string(kHeader) +
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\base]\n\"KEEP\"=\"não\"\n"),
     Key("SOFTWARE") + Key("SOFTWARE\\base") + Val("keep", REG_SZ, "não\0"s) + kBaseSub},
    {"RecreatesAKeyItDeleted",
     UnicodeRegFile(std::string(kHeader) +
                    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\base]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\base]\n"
                    "\"novo\"=\"1\"\n"),
     Key("SOFTWARE") + Key("SOFTWARE\\base") + Val("novo", REG_SZ, "1\0"s)},
    {"CommentsBlankLinesAndSpaces",
     UnicodeRegFile(std::string(kHeader) +
                    "; comentário\n  \n\t[HKLM\\SOFTWARE\\base]  \n  ; outro\n  \"a\" = \"b c\"  \n"
                    "\"d\"=dword:1f\n"),
     Key("SOFTWARE") + Key("SOFTWARE\\base") + Val("keep", REG_SZ, "sim\0"s) +
         Val("a", REG_SZ, "b c\0"s) + Val("d", REG_DWORD, "\x1f\0\0\0"s) + kBaseSub},
    {"LineFeedsWithoutCarriageReturns",
     "\xFF\xFE" +
         Utf16Le(std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\lf]\n\"a\"=\"b\"\n"),
     kBase + Key("SOFTWARE\\lf") + Val("a", REG_SZ, "b\0"s)},
    {"HexDataOverSeveralLines",
     UnicodeRegFile(std::string(kHeader) +
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\hex]\n\"b\"=hex:01,02,\\\n  03,\\\n\t04\n"
                    "\"e\"=hex:\n"),
     kBase + Key("SOFTWARE\\hex") + Val("b", REG_BINARY, "\x01\x02\x03\x04"s) +
         Val("e", REG_BINARY, "")},
    {"EveryHexType",
     UnicodeRegFile(std::string(kHeader) +
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\tipos]\n"
                    "\"q\"=hex(b):01,00,00,00,00,00,00,00\n\"n\"=hex(0):\n\"x\"=hex(1234):7F\n"
                    "\"s\"=hex(1):61,00,00,00,62,00\n\"e\"=hex(2):25,00,41,00,25,00,00,00\n"
                    "\"m\"=hex(7):e7,00,00,00,3d,d8,00,de,00,00,00,00\n\"d\"=hex(4):01,02\n"),
     kBase + Key("SOFTWARE\\tipos") + Val("q", REG_QWORD, "\x01\0\0\0\0\0\0\0"s) +
         Val("n", REG_NONE, "") + Val("x", 0x1234, "\x7f"s) + Val("s", REG_SZ, "a\0b"s) +
         Val("e", REG_EXPAND_SZ, "%A%\0"s) + Val("m", REG_MULTI_SZ, "ç\0\xF0\x9F\x98\x80\0\0"s) +
         Val("d", REG_DWORD, "\x01\x02"s)},
    {"EscapesInNamesAndText",
     UnicodeRegFile(std::string(kHeader) +
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\esc]\n\"a\\\\\\\"b\\nc\"=\"x\\\\y\\r\\n\"\n"),
     kBase + Key("SOFTWARE\\esc") + Val("a\\\"b\nc", REG_SZ, "x\\y\r\n\0"s)},
    {"AnsiFileKeepsItsBytes",
     AnsiRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ansi]\n\"s\"=\"x\xe7y\"\n"
                 "\"e\"=hex(2):25,50,25,00\n\"m\"=hex(7):61,00,00\n"),
     Key("SOFTWARE") + Key("SOFTWARE\\ansi") + Val("s", REG_SZ, "x\xe7y\0"s) +
         Val("e", REG_EXPAND_SZ, "%P%\0"s) + Val("m", REG_MULTI_SZ, "a\0\0"s) +
         Key("SOFTWARE\\base") + Val("keep", REG_SZ, "sim\0"s) + kBaseSub},
    {"Utf8FileWithItsMark",
     "\xEF\xBB\xBF" + AnsiRegFile(std::string(kHeader) +
                                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\utf8]\n\"ação\"=\"€\"\n"),
     kBase + Key("SOFTWARE\\utf8") + Val("ação", REG_SZ, "€\0"s)},
    {"HeaderAlone", UnicodeRegFile(kHeader), kBase},
};

class RegImport : public testing::TestWithParam<ImportCase> {};

TEST_P(RegImport, MakesTheFilesChanges) {
  test_support::TempStore store;
  SeedBase();
  test_support::WriteFileBytes(store.Beside("x.reg"), GetParam().file);

  const test_support::ProcessResult run = RunReg({"import", store.Beside("x.reg")});

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, kOk);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(test_support::DumpKey("SOFTWARE"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Table, RegImport, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ImportCase> &info) {
                           return std::string(info.param.name);
                         });

struct BadFileCase {
  const char *name;
  std::string file;
  std::string why;  // "linha N: ..." as stderr holds it
};

void PrintTo(const BadFileCase &test, std::ostream *out) { *out << test.name; }

// Lines 1 to 5 of every bad file: changes that would show if any were made.
const std::string kGoodStart = std::string(kHeader) +
                               "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\base]\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo]\n\"a\"=\"b\"\n";

std::string BadAtLine6(const std::string &lines) { return UnicodeRegFile(kGoodStart + lines); }

std::string Utf16Units(std::initializer_list<unsigned> units) {
  std::string bytes;
  for (unsigned unit : units)
    bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return bytes;
}

std::string DeepKey(size_t levels) {
  std::string key = "HKEY_LOCAL_MACHINE";
  for (size_t i = 0; i < levels; ++i) key += "\\k";
  return key;
}

const BadFileCase kBadFiles[] = {
    {"NoRegFile", "olá\n",
     "linha 1: um arquivo .reg começa por \"Windows Registry Editor Version 5.00\" ou por "
     "\"REGEDIT4\""},
    {"UnicodeTextWithoutItsMark", Utf16Le(kGoodStart), "linha 1: um arquivo .reg começa por"},
    {"BigEndianFile", "\xFE\xFF" + std::string("\0W", 2),
     "linha 1: o arquivo está em UTF-16 big-endian"},
    {"UnknownEscape", BadAtLine6("\"caminho\"=\"C:\\temp\"\n"),
     "linha 6: sequência de escape desconhecida \\t; uma barra invertida se escreve \\\\"},
    {"TextNotClosed", BadAtLine6("\"a\"=\"b\n"), "linha 6: falta a \" que fecha o texto"},
    {"SomethingAfterTheText", BadAtLine6("\"a\"=\"b\" c\n"),
     "linha 6: há algo depois da \" que fecha o texto"},
    {"HashAfterTheText", BadAtLine6("\"a\"=\"b\"#comment\n"),
     "linha 6: há algo depois da \" que fecha o texto"},
    {"HashAfterADword", BadAtLine6("\"a\"=dword:00000004 #comment\n"),
     "linha 6: dword: pede de 1 a 8 dígitos"},
    {"NoEqualsSign", BadAtLine6("\"a\" \"b\"\n"), "linha 6: falta = depois do nome do valor"},
    {"UnknownDataForm", BadAtLine6("\"a\"=str:b\n"), "linha 6: dados não reconhecidos"},
    {"DwordOfNineDigits", BadAtLine6("\"a\"=dword:123456789\n"),
     "linha 6: dword: pede de 1 a 8 dígitos"},
    {"BadHexByte", BadAtLine6("\"a\"=hex:01,zz\n"), "linha 6: \"zz\" não é um byte em hexadecimal"},
    {"EmptyHexByte", BadAtLine6("\"a\"=hex:01,,02\n"),
     "linha 6: \"\" não é um byte em hexadecimal"},
    {"BadHexType", BadAtLine6("\"a\"=hex(g):01\n"), "linha 6: o tipo de hex(N)"},
    {"BadContinuedLine", BadAtLine6("\"a\"=hex:01,\\\n  zz\n"), "linha 6: \"zz\" não é um byte"},
    {"HashLineInsideContinuedData", BadAtLine6("\"a\"=hex:01,\\\n#c\n  02\n"),
     "linha 6: \"#c\" não é um byte em hexadecimal"},
    {"BackslashAloneInsideContinuedData", BadAtLine6("\"a\"=hex:01,\\\n\\\n  02\n"),
     "linha 6: uma linha dos dados tem só \\"},
    {"ContinuationNotAfterAComma", BadAtLine6("\"a\"=hex:01\\\n  ,02\n"),
     "linha 6: o \\ que continua os dados vem logo depois de uma vírgula"},
    {"HashCommentAfterAContinuation", BadAtLine6("\"a\"=hex:01,\\#comment\n  02\n"),
     "linha 6: \"\\#comment\" não é um byte em hexadecimal"},
    {"CommaAfterAComma", BadAtLine6("\"a\"=hex:01,\\\n  ,02\n"),
     "linha 6: \"\" não é um byte em hexadecimal"},
    {"UnknownLine", BadAtLine6("a=b\n"), "linha 6: a linha não é uma chave"},
    {"ValueBeforeAnyKey", UnicodeRegFile(std::string(kHeader) + "\"a\"=\"b\"\n"),
     "linha 3: um valor antes da primeira chave"},
    {"ValueInAKeyBeingDeleted", BadAtLine6("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\novo]\n\"a\"=\"b\"\n"),
     "linha 7: um valor em uma chave que o arquivo exclui"},
    {"KeyNotClosed", BadAtLine6("[HKEY_LOCAL_MACHINE\\SOFTWARE\\x\n"),
     "linha 6: falta o ] que fecha o nome da chave"},
    {"OtherRoot", BadAtLine6("[HKEY_CURRENT_USER\\Software\\x]\n"),
     "linha 6: só a raiz HKEY_LOCAL_MACHINE (HKLM) existe aqui, não HKEY_CURRENT_USER"},
    {"NoRoot", BadAtLine6("[SOFTWARE\\x]\n"), "linha 6: chave inválida: SOFTWARE\\x"},
    {"DeletingTheRoot", BadAtLine6("[-HKEY_LOCAL_MACHINE]\n"),
     "linha 6: a raiz HKEY_LOCAL_MACHINE não pode ser excluída"},
    {"DeletingAHive", BadAtLine6("[-HKEY_LOCAL_MACHINE\\SOFTWARE]\n"),
     "linha 6: as chaves logo abaixo de HKEY_LOCAL_MACHINE não podem ser excluídas"},
    {"TwoBackslashesInAKey", BadAtLine6("[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\x]\n"),
     "linha 6: nome de chave inválido"},
    {"KeyNameTooLong",
     BadAtLine6("[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + std::string(256, 'k') + "]\n"),
     "linha 6: um nome de chave tem mais de 255 caracteres"},
    {"KeyTooDeep", BadAtLine6("[" + DeepKey(513) + "]\n"),
     "linha 6: a chave tem mais de 512 níveis"},
    {"ValueNameTooLong", BadAtLine6("\"" + std::string(16384, 'v') + "\"=\"x\"\n"),
     "linha 6: o nome do valor tem mais de 16383 caracteres"},
    {"HexTextThatIsNotUtf16", BadAtLine6("\"e\"=hex(2):41,00,42\n"),
     "linha 6: os dados não são texto UTF-16LE válido"},
    {"HexTextWithALoneSurrogate", BadAtLine6("\"m\"=hex(7):00,d8,00,00,00,00\n"),
     "linha 6: os dados não são texto UTF-16LE válido"},
    {"NulInAValueName", BadAtLine6("\"a"s + '\0' + "b\"=\"x\"\n"),
     "linha 6: um nome não pode ter o caractere NUL"},
    {"NulInAKeyName", BadAtLine6("[HKEY_LOCAL_MACHINE\\SOFTWARE\\a"s + '\0' + "b]\n"),
     "linha 6: um nome não pode ter o caractere NUL"},
    {"FileTextWithALoneSurrogate",
     UnicodeRegFile(kGoodStart) + Utf16Units({'"', 'a', '"', '=', '"', 0xDC00, '"', '\r', '\n'}),
     "linha 6: o texto não é UTF-16LE válido"},
    {"FileEndingInHalfACharacter", UnicodeRegFile(kGoodStart + "\"a\"=\"b\"") + "\x41",
     "linha 6: o texto não é UTF-16LE válido"},
};

class RegImportOfABadFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(RegImportOfABadFile, NamesTheLineAndChangesNothing) {
  test_support::TempStore store;
  SeedBase();
  const std::string bytes_before = store.FileBytes();
  const std::string file = store.Beside("x.reg");
  test_support::WriteFileBytes(file, GetParam().file);

  const test_support::ProcessResult run = RunReg({"import", file});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  const std::string start = "ERRO: o arquivo " + file + " não pode ser importado: ";
  EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
  EXPECT_NE(run.err.find(GetParam().why), std::string::npos) << run.err;
  const std::string end = ". Nada foi alterado.\n";
  EXPECT_TRUE(run.err.size() > end.size() && run.err.substr(run.err.size() - end.size()) == end)
      << run.err;
  EXPECT_TRUE(store.FileBytes() == bytes_before) << "the store was changed";
}

INSTANTIATE_TEST_SUITE_P(Table, RegImportOfABadFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFileCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(RegImport, OfAMissingFileSaysSo) {
  test_support::TempStore store;

  const test_support::ProcessResult run = RunReg({"import", store.Beside("nada.reg")});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível ler o arquivo " + store.Beside("nada.reg") +
                         ": o arquivo ou a pasta não existe; nada foi alterado.\n");
}

TEST(RegImport, OfAFolderSaysSo) {
  test_support::TempStore store;
  const std::string folder = store.Beside("pasta");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

  const test_support::ProcessResult run = RunReg({"import", folder});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível ler o arquivo " + folder +
                         ": é uma pasta, não um arquivo; nada foi alterado.\n");
}

// The store's bound holds for import too, so that the file fails before it
// changes anything: text of the bound's length, with its NUL one byte more.
TEST(RegImport, OfAValueAboveTheStoresBoundSaysSoAndChangesNothing) {
  test_support::TempStore store;
  SeedBase();
  const std::string bytes_before = store.FileBytes();
  const std::string file = store.Beside("grande.reg");
  test_support::WriteFileBytes(
      file, AnsiRegFile("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\novo]\n\"a\"=\"" +
                        std::string(winreg::kMaxValueBytes, 'x') + "\"\n"));

  const test_support::ProcessResult run = RunReg({"import", file});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: o arquivo " + file +
                         " não pode ser importado: linha 4: os dados do valor têm mais de 16 MB, o "
                         "maior valor que o Registro guarda. Nada foi alterado.\n");
  EXPECT_TRUE(store.FileBytes() == bytes_before) << "the store was changed";
}

// Where /proc is not mounted (a chroot, a small container) reg cannot open
// again the file it looked at, and says so rather than that it is missing.
TEST(RegImport, WithoutProcSaysWhy) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's runtime in reg reads /proc itself";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  test_support::TempStore store;
  SeedBase();
  const std::string bytes_before = store.FileBytes();
  const std::string file = store.Beside("x.reg");
  test_support::WriteFileBytes(file, UnicodeRegFile(kGoodStart));
  const std::string told = store.Beside("told");
  const pid_t pid = fork();
  if (pid == 0) {
    // /proc covered by an empty folder, in a mount namespace of its own.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0) {
      _exit(125);
    }
    const test_support::ProcessResult run = RunReg({"import", file});
    test_support::WriteFileBytes(told, run.err);
    _exit(run.exit_status);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 125) GTEST_SKIP() << "this machine grants no mount namespace";

  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(test_support::ReadFileBytes(told),
            "ERRO: não foi possível ler o arquivo " + file +
                ": /proc não está montado, e reg precisa dele para abrir o arquivo que examinou "
                "sem segui-lo; monte-o (mount -t proc proc /proc); nada foi alterado.\n");
  EXPECT_TRUE(store.FileBytes() == bytes_before) << "the store was changed";
}

TEST(RegImport, TakesEitherView) {
  test_support::TempStore store;
  test_support::WriteFileBytes(
      store.Beside("x.reg"),
      UnicodeRegFile(std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\v]\n\"a\"=\"b\"\n"));

  for (const char *view : {"/reg:32", "/REG:64"}) {
    const test_support::ProcessResult run = RunReg({"import", store.Beside("x.reg"), view});

    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, kOk);
  }
  EXPECT_EQ(test_support::ReadValue("SOFTWARE\\v", "a"),
            (test_support::StoredValue{REG_SZ, "b\0"s}));
}

}  // namespace
