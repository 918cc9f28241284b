// reg export: the exact file it writes, and what it does around the file:
// asking before replacing one, and refusing what it cannot write unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "reg_files.h"
#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using namespace std::string_literals;

constexpr char kOk[] = "A operação foi concluída com êxito.\n";
constexpr char kNotFound[] =
    "ERRO: O sistema não conseguiu localizar a chave ou o valor do Registro especificado.\n";

struct StoredEntry {
  std::string subkey;  // below HKLM\SOFTWARE\x
  std::string name;
  DWORD type;
  std::string bytes;
};

struct ExactCase {
  const char *name;
  std::vector<StoredEntry> stored;
  std::string typed_key;
  std::string text;  // the file's text, "\n" for each CRLF
};

void PrintTo(const ExactCase &test, std::ostream *out) { *out << test.name; }

std::string Repeated(const std::string &bytes, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += bytes;
  return out;
}

const std::string kSixteen = "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff"s;

const ExactCase kExactCases[] = {
    {"EveryForm",
     {{"", "", REG_SZ, "padrão\0"s},
      {"", "texto", REG_SZ, "a\"b\\c\0"s},
      {"", "número", REG_DWORD, "\x78\x56\x34\x12"s},
      {"", "grande", REG_QWORD, "\x89\x67\x45\x23\x01\0\0\0"s},
      {"", "caminho", REG_EXPAND_SZ, "%PATH%;x\0"s},
      {"", "lista", REG_MULTI_SZ, "um\0dois\0\0"s},
      {"", "bytes", REG_BINARY, "\x00\xff"s},
      {"", "nada", REG_NONE, ""},
      {"", "invertido", REG_DWORD_BIG_ENDIAN, "\0\0\x01\x02"s},
      {"", "estranho", 0x1234, "\x7f"s},
      {"", "curto", REG_DWORD, "\x01\x02"s},
      {"", "sem fim", REG_SZ, "ab"},
      {"", "linhas", REG_SZ, "a\nb\0"s},
      {"", "vazio", REG_SZ, "\0"s},
      {"", "nome \"entre\" \\aspas\\\n", REG_SZ, "x\0"s}},
     "HKLM\\SOFTWARE\\x",
     "Windows Registry Editor Version 5.00\n"
     "\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n"
     "@=\"padrão\"\n"
     "\"texto\"=\"a\\\"b\\\\c\"\n"
     "\"número\"=dword:12345678\n"
     "\"grande\"=hex(b):89,67,45,23,01,00,00,00\n"
     "\"caminho\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,3b,00,78,00,00,00\n"
     "\"lista\"=hex(7):75,00,6d,00,00,00,64,00,6f,00,69,00,73,00,00,00,00,00\n"
     "\"bytes\"=hex:00,ff\n"
     "\"nada\"=hex(0):\n"
     "\"invertido\"=hex(5):00,00,01,02\n"
     "\"estranho\"=hex(1234):7f\n"
     "\"curto\"=hex(4):01,02\n"
     "\"sem fim\"=hex(1):61,00,62,00\n"
     "\"linhas\"=hex(1):61,00,0a,00,62,00,00,00\n"
     "\"vazio\"=\"\"\n"
     "\"nome \\\"entre\\\" \\\\aspas\\\\\\n\"=\"x\"\n"
     "\n"},
    // Lines as Wine's reg export wraps them.
    {"LongDataWrapsAtEightyColumns",
     {{"", "bi", REG_BINARY, Repeated(kSixteen, 3)},
      {"", "bin", REG_BINARY, Repeated(kSixteen, 4)},
      {"", "bin5", REG_BINARY, Repeated(kSixteen, 8)},
      {"", std::string(91, 'a'), REG_BINARY, "\x00\x11"s}},
     "HKLM\\SOFTWARE\\x",
     "Windows Registry Editor Version 5.00\n"
     "\n"
     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\n"
     "\"bi\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,\\\n"
     "  77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff\n"
     "\"bin\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,\\\n"
     "  77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,\\\n"
     "  00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff\n"
     "\"bin5\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,\\\n"
     "  66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,\\\n"
     "  ff,00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,\\\n"
     "  88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,\\\n"
     "  11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,99,\\\n"
     "  aa,bb,cc,dd,ee,ff\n"
     "\"" +
         std::string(91, 'a') +
         "\"=hex:00,\\\n"
         "  11\n"
         "\n"},
    {"SubkeysDepthFirstUnderTheTypedName",
     {{"", "", REG_SZ, "0\0"s},
      {"\\b", "v", REG_SZ, "2\0"s},
      {"\\a", "v", REG_SZ, "1\0"s},
      {"\\a\\c", "v", REG_SZ, "3\0"s}},
     "hklm\\software\\X\\",
     "Windows Registry Editor Version 5.00\n"
     "\n"
     "[HKEY_LOCAL_MACHINE\\software\\X]\n"
     "@=\"0\"\n"
     "\n"
     "[HKEY_LOCAL_MACHINE\\software\\X\\a]\n"
     "\"v\"=\"1\"\n"
     "\n"
     "[HKEY_LOCAL_MACHINE\\software\\X\\a\\c]\n"
     "\"v\"=\"3\"\n"
     "\n"
     "[HKEY_LOCAL_MACHINE\\software\\X\\b]\n"
     "\"v\"=\"2\"\n"
     "\n"},
};

class RegExportWrites : public testing::TestWithParam<ExactCase> {};

TEST_P(RegExportWrites, RegeditsForm) {
  const ExactCase &test = GetParam();
  test_support::TempStore store;
  for (const StoredEntry &entry : test.stored) {
    ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x" + entry.subkey, entry.name.c_str(), entry.type,
                                       entry.bytes),
              ERROR_SUCCESS);
  }

  const test_support::ProcessResult run = RunReg({"export", test.typed_key, store.Beside("x.reg")});

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, kOk);
  EXPECT_EQ(run.err, "");
  const std::string expected = UnicodeRegFile(test.text);
  const std::string written = test_support::ReadFileBytes(store.Beside("x.reg"));
  EXPECT_TRUE(written == expected)
      << "wrote " << written.size() << " bytes, expected " << expected.size();
  EXPECT_EQ(store.ListingBeside(), "x.reg\n");
}

INSTANTIATE_TEST_SUITE_P(Table, RegExportWrites, testing::ValuesIn(kExactCases),
                         [](const testing::TestParamInfo<ExactCase> &info) {
                           return std::string(info.param.name);
                         });

// What is already at the file's place before an export, and what stays there.
enum class Before { kNothing, kOldFile };

struct ExportCase {
  const char *name;
  StoredEntry stored;                // below HKLM\SOFTWARE\x
  std::vector<std::string> options;  // after `export HKLM\SOFTWARE\x FILE`
  Before before;
  std::string input;  // stdin, a pipe
  std::string out;
  std::string err;  // a phrase stderr holds; "" when it must stay empty
  bool file_replaced;
};

void PrintTo(const ExportCase &test, std::ostream *out) { *out << test.name; }

const StoredEntry kPlain{"", "v", REG_SZ, "x\0"s};
const std::string kOldBytes = "o arquivo de antes";
const std::string kReplaceQuestion = "O arquivo FILE já existe. Substituir (Sim/Não)? \n";

const ExportCase kExportCases[] = {
    {"NewFileNeedsNoAnswer", kPlain, {}, Before::kNothing, "", kOk, "", true},
    {"OldFileReplacedWithY", kPlain, {"/y"}, Before::kOldFile, "", kOk, "", true},
    {"OldFileReplacedOnYes", kPlain, {}, Before::kOldFile, "s\n", kReplaceQuestion + kOk, "", true},
    {"OldFileKeptOnNo",
     kPlain,
     {},
     Before::kOldFile,
     "n\n",
     kReplaceQuestion,
     "A operação foi cancelada; nada foi alterado.",
     false},
    {"OldFileKeptAtTheEndOfInput",
     kPlain,
     {},
     Before::kOldFile,
     "",
     kReplaceQuestion,
     "nenhuma resposta (fim da entrada), tratada como não; nada foi alterado. Use /y para não "
     "perguntar.",
     false},
    {"TextThatIsNotUtf8IsRefused",
     {"", "v", REG_SZ, "caf\xe9\0"s},
     {"/y"},
     Before::kOldFile,
     "",
     "",
     "ERRO: o texto do valor v da chave HKEY_LOCAL_MACHINE\\SOFTWARE\\x não é texto UTF-8 "
     "válido e não pode ser escrito em um arquivo .reg sem ser alterado; nada foi exportado.\n",
     false},
    {"MultiStringThatIsNotUtf8IsRefused",
     {"", "m", REG_MULTI_SZ, "a\0\xff\0\0"s},
     {},
     Before::kNothing,
     "",
     "",
     "o texto do valor m da chave",
     false},
    {"NameThatIsNotUtf8IsRefused",
     {"", "v\xc3", REG_SZ, "x\0"s},
     {},
     Before::kNothing,
     "",
     "",
     "ERRO: o nome do valor v\\xC3 da chave",
     false},
    {"KeyNameThatIsNotUtf8IsRefused",
     {"\\k\xff", "v", REG_SZ, "x\0"s},
     {},
     Before::kNothing,
     "",
     "",
     "ERRO: o nome da chave HKEY_LOCAL_MACHINE\\SOFTWARE\\x\\k\\xFF não é texto UTF-8 de uma só "
     "linha",
     false},
    {"DataThatIsNotTextIsWrittenAsItIs",
     {"", "b", REG_BINARY, "\xff\xfe"s},
     {},
     Before::kNothing,
     "",
     kOk,
     "",
     true},
};

std::string Replaced(std::string text, const std::string &word, const std::string &by) {
  const size_t at = text.find(word);
  return at == std::string::npos ? text : text.replace(at, word.size(), by);
}

class RegExport : public testing::TestWithParam<ExportCase> {};

TEST_P(RegExport, WritesTheWholeFileOrLeavesItBe) {
  const ExportCase &test = GetParam();
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x" + test.stored.subkey, test.stored.name.c_str(),
                                     test.stored.type, test.stored.bytes),
            ERROR_SUCCESS);
  const std::string file = store.Beside("x.reg");
  if (test.before == Before::kOldFile) test_support::WriteFileBytes(file, kOldBytes);
  std::vector<std::string> args{"export", "HKLM\\SOFTWARE\\x", file};
  args.insert(args.end(), test.options.begin(), test.options.end());
  test_support::ProcessOptions options;
  options.input = test.input;

  const test_support::ProcessResult run = RunReg(args, options);

  EXPECT_EQ(run.exit_status, test.file_replaced ? 0 : 1);
  EXPECT_EQ(run.out, Replaced(test.out, "FILE", file));
  if (test.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(test.err), std::string::npos) << run.err;
  }
  const std::string now = test_support::ReadFileBytes(file);
  if (test.file_replaced) {
    EXPECT_EQ(now.substr(0, 2), "\xFF\xFE");
  } else {
    EXPECT_EQ(now, test.before == Before::kOldFile ? kOldBytes : "");
  }
  EXPECT_EQ(store.ListingBeside(),
            test.file_replaced || test.before == Before::kOldFile ? "x.reg\n" : "")
      << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, RegExport, testing::ValuesIn(kExportCases),
                         [](const testing::TestParamInfo<ExportCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(RegExport, OfAMissingKeyWritesNoFile) {
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x", "v", REG_SZ, "x\0"s), ERROR_SUCCESS);

  const test_support::ProcessResult run =
      RunReg({"export", "HKLM\\SOFTWARE\\nada", store.Beside("x.reg")});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, kNotFound);
  EXPECT_EQ(store.ListingBeside(), "");
}

TEST(RegExport, IntoAFolderThatIsMissingSaysSo) {
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x", "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
  const std::string file = store.Beside("falta/x.reg");

  const test_support::ProcessResult run = RunReg({"export", "HKLM\\SOFTWARE\\x", file});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível gravar o arquivo " + file +
                         ": o arquivo ou a pasta não existe; nada foi exportado.\n");
}

TEST(RegExport, OntoAFolderSaysSo) {
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x", "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
  const std::string folder = store.Beside("pasta");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

  const test_support::ProcessResult run = RunReg({"export", "HKLM\\SOFTWARE\\x", folder, "/y"});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "ERRO: não foi possível gravar o arquivo " + folder +
                         ": é uma pasta, não um arquivo; nada foi exportado.\n");
}

TEST(RegExport, ReplacedFileKeepsItsMode) {
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x", "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
  const std::string file = store.Beside("x.reg");
  test_support::WriteFileBytes(file, kOldBytes);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);

  const test_support::ProcessResult run = RunReg({"export", "HKLM\\SOFTWARE\\x", file, "/y"});

  ASSERT_EQ(run.exit_status, 0) << run.err;
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(RegExport, TakesEitherView) {
  test_support::TempStore store;
  ASSERT_EQ(test_support::StoreValue("SOFTWARE\\x", "v", REG_SZ, "x\0"s), ERROR_SUCCESS);
  for (const char *view : {"/reg:32", "/reg:64"}) {
    const test_support::ProcessResult run =
        RunReg({"export", "HKLM\\SOFTWARE\\x", store.Beside("x.reg"), "/y", view});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, kOk);
  }
}

}  // namespace
