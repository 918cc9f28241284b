// The administrative template as Group Policy's tools read it: each file is
// well-formed and valid against the schema, every reference of kest.admx
// resolves in both languages, the languages are what their folders say, and
// the keys and value written are the programs' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config_key.h"
#include "server_address.h"
#include "process.h"

namespace {

const std::string kFolder = POLICY_DEFINITIONS;
const std::string kAdmx = kFolder + "/kest.admx";
const std::vector<std::string> kLanguages = {"pt-BR", "en-US"};

std::string Adml(const std::string &language) { return kFolder + "/" + language + "/kest.adml"; }

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every first group of `pattern` in `text`, in order.
std::vector<std::string> Matches(const std::string &text, const std::string &pattern) {
  const std::regex expression(pattern);
  std::vector<std::string> found;
  const std::sregex_iterator end;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != end; ++it)
    found.push_back((*it)[1]);
  return found;
}

std::set<std::string> AsSet(const std::vector<std::string> &items) {
  return {items.begin(), items.end()};
}

// What xmllint's XPath gives for `expression` on `file`: a string() of it.
std::string XPath(const std::string &file, const std::string &expression) {
  const auto result =
      test_support::RunProcess({XMLLINT, "--xpath", "string(" + expression + ")", file});
  EXPECT_EQ(result.exit_status, 0) << expression << ": " << result.err;
  std::string value = result.out;
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string PolicyPath(const std::string &policy) {
  return "//*[local-name()='policy'][@name='" + policy + "']";
}

std::vector<std::string> AllFiles() {
  std::vector<std::string> files = {kAdmx};
  for (const auto &language : kLanguages) files.push_back(Adml(language));
  return files;
}

TEST(PolicyTemplateFiles, AreWellFormedXml) {
  for (const auto &file : AllFiles()) {
    const auto result = test_support::RunProcess({XMLLINT, "--noout", file});
    EXPECT_EQ(result.exit_status, 0) << file << ": " << result.err;
  }
}

TEST(PolicyTemplateFiles, AreValidAgainstTheAdmxSchema) {
  for (const auto &file : AllFiles()) {
    const auto result =
        test_support::RunProcess({XMLLINT, "--noout", "--schema", ADMX_SCHEMA, file});
    EXPECT_EQ(result.exit_status, 0) << file << ": " << result.err;
  }
}

TEST(PolicyTemplateFiles, SchemaRefusesAnUnknownElementOrAMissingClass) {
  const std::string admx = ReadFile(kAdmx);
  const std::vector<std::string> broken = {
      std::regex_replace(admx, std::regex("<categories>"), "<categories><unknown/>"),
      std::regex_replace(admx, std::regex(" class=\"Machine\""), ""),
  };
  for (const auto &text : broken) {
    const auto result =
        test_support::RunProcess({XMLLINT, "--noout", "--schema", ADMX_SCHEMA, "-"}, {false, text});
    EXPECT_NE(result.exit_status, 0);
    EXPECT_NE(result.err.find("fails to validate"), std::string::npos) << result.err;
  }
}

// Intune imports a template only after every template it names: this one
// names none, and refers to nothing outside itself.
TEST(PolicyTemplateFiles, NeedNoOtherTemplate) {
  EXPECT_EQ(XPath(kAdmx, "count(//*[local-name()='using'])"), "0");
  EXPECT_EQ(XPath(kAdmx, "count(//@ref[contains(., ':')])"), "0");
}

TEST(PolicyTemplateFiles, EveryReferenceResolvesInEachLanguage) {
  const std::string admx = ReadFile(kAdmx);
  const auto strings = AsSet(Matches(admx, R"re(\$\(string\.([A-Za-z0-9_]+)\))re"));
  const auto presentations = AsSet(Matches(admx, R"re(\$\(presentation\.([A-Za-z0-9_]+)\))re"));
  ASSERT_FALSE(strings.empty());
  ASSERT_FALSE(presentations.empty());
  for (const auto &language : kLanguages) {
    const std::string adml = ReadFile(Adml(language));
    const auto ids = AsSet(Matches(adml, R"re(<string id="([^"]+)")re"));
    const auto presentation_ids = AsSet(Matches(adml, R"re(<presentation id="([^"]+)")re"));
    for (const auto &id : strings) EXPECT_TRUE(ids.count(id)) << language << ": string " << id;
    for (const auto &id : presentations)
      EXPECT_TRUE(presentation_ids.count(id)) << language << ": presentation " << id;
  }
}

TEST(PolicyTemplateFiles, EachPolicyShowsATextBoxForEachOfItsElements) {
  const std::string admx = ReadFile(kAdmx);
  for (const auto &name : Matches(admx, R"re(<policy name="([^"]+)")re")) {
    const std::string policy = PolicyPath(name);
    const std::string reference = XPath(kAdmx, policy + "/@presentation");  // $(presentation.ID)
    const std::string id = reference.substr(15, reference.size() - 16);
    std::set<std::string> elements;
    const int count = std::stoi(XPath(kAdmx, "count(" + policy + "//*[local-name()='text'])"));
    for (int i = 1; i <= count; ++i)
      elements.insert(
          XPath(kAdmx, "(" + policy + "//*[local-name()='text'])[" + std::to_string(i) + "]/@id"));
    for (const auto &language : kLanguages) {
      const std::string adml = ReadFile(Adml(language));
      const auto shown =
          Matches(adml, "<presentation id=\"" + id + "\">([\\s\\S]*?)</presentation>");
      ASSERT_EQ(shown.size(), 1u) << language << ": presentation " << id;
      EXPECT_EQ(AsSet(Matches(shown[0], R"re(<textBox refId="([^"]+)")re")), elements)
          << language << ": " << name;
    }
  }
}

TEST(PolicyTemplateFiles, BothLanguagesCarryTheSameIds) {
  const std::string pt = ReadFile(Adml("pt-BR"));
  const std::string en = ReadFile(Adml("en-US"));
  for (const std::string pattern :
       {R"re(<string id="([^"]+)")re", R"re(<presentation id="([^"]+)")re",
        R"re(<textBox refId="([^"]+)")re"}) {
    EXPECT_EQ(Matches(pt, pattern), Matches(en, pattern)) << pattern;
  }
}

// A language's texts: every string and label of its ADML, by id.
std::map<std::string, std::string> Texts(const std::string &language) {
  const std::string adml = ReadFile(Adml(language));
  std::map<std::string, std::string> texts;
  const std::regex string_entry(R"re(<string id="([^"]+)">([\s\S]*?)</string>)re");
  const std::sregex_iterator end;
  for (auto it = std::sregex_iterator(adml.begin(), adml.end(), string_entry); it != end; ++it)
    texts[(*it)[1]] = (*it)[2];
  int label = 0;
  for (const auto &text : Matches(adml, R"re(<label>([^<]*)</label>)re"))
    texts["label " + std::to_string(++label)] = text;
  return texts;
}

// The text's words, lower-cased; bytes beyond ASCII count as letters.
std::set<std::string> Words(const std::string &text) {
  std::set<std::string> words;
  std::string word;
  for (const char c : text + ' ') {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte) || byte >= 0x80) {
      word += static_cast<char>(std::tolower(byte));
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

// Common words of one language that the other never uses, not even in the
// names, addresses and commands the texts quote.
const std::set<std::string> kPortugueseWords = {
    "de",  "da", "dos",  "das",  "em",       "um",       "uma",        "que",         "para",
    "não", "ou", "pela", "pelo", "endereço", "servidor", "computador", "computadores"};
const std::set<std::string> kEnglishWords = {"the",  "of",   "and",  "to",     "is",
                                             "on",   "for",  "with", "not",    "it",
                                             "this", "that", "when", "address"};

bool Shares(const std::set<std::string> &words, const std::set<std::string> &language) {
  return std::any_of(words.begin(), words.end(), [&](const auto &w) { return language.count(w); });
}

struct LanguageCase {
  const char *language;
  const std::set<std::string> &own_words;
  const std::set<std::string> &other_words;
  const char *other_language;
};

void PrintTo(const LanguageCase &c, std::ostream *out) { *out << c.language; }

class PolicyTexts : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(PolicyTexts, AreInTheirFoldersLanguage) {
  const auto texts = Texts(GetParam().language);
  const auto others = Texts(GetParam().other_language);
  ASSERT_EQ(texts.size(), others.size());
  for (const auto &[id, text] : texts) {
    const auto words = Words(text);
    if (words == std::set<std::string>{"kest"}) continue;  // the product's name alone
    EXPECT_TRUE(Shares(words, GetParam().own_words)) << id << ": " << text;
    EXPECT_FALSE(Shares(words, GetParam().other_words)) << id << ": " << text;
    EXPECT_NE(text, others.at(id)) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachLanguage, PolicyTexts,
    ::testing::Values(LanguageCase{"pt-BR", kPortugueseWords, kEnglishWords, "en-US"},
                      LanguageCase{"en-US", kEnglishWords, kPortugueseWords, "pt-BR"}),
    [](const auto &info) {
      return std::string(info.param.language) == "pt-BR" ? "Portuguese" : "English";
    });

// What each policy must write for the product to read it: the 32-bit
// programs' key as each kind of Windows keeps it, seen from the 64-bit view
// in which Group Policy writes.
struct PolicyCase {
  const char *policy;
  std::string key;
};

std::string KeyOn64BitWindows() {
  const std::string path = kConfigKeyPath;
  const std::string software = "SOFTWARE\\";
  EXPECT_EQ(path.rfind(software, 0), 0u) << path;
  return software + "WOW6432Node\\" + path.substr(software.size());
}

void PrintTo(const PolicyCase &c, std::ostream *out) { *out << c.policy << " at " << c.key; }

class PolicyKeys : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(PolicyKeys, AreTheProgramsKeyAndValue) {
  const std::string policy = PolicyPath(GetParam().policy);
  EXPECT_EQ(XPath(kAdmx, policy + "/@class"), "Machine");
  EXPECT_EQ(XPath(kAdmx, policy + "/@key"), GetParam().key);
  EXPECT_EQ(XPath(kAdmx, "count(" + policy + "//*[local-name()='text'])"), "1");
  const std::string text = policy + "//*[local-name()='text']";
  EXPECT_EQ(XPath(kAdmx, text + "/@key"), "");  // the policy's key
  EXPECT_EQ(XPath(kAdmx, text + "/@valueName"), kServerValueName);
  EXPECT_EQ(XPath(kAdmx, text + "/@expandable"), "");  // REG_SZ
  EXPECT_EQ(XPath(kAdmx, text + "/@required"), "true");
  EXPECT_EQ(XPath(kAdmx, text + "/@maxLength"), std::to_string(kMaxServerAddressBytes));
  // Disabled, it deletes that value and nothing else.
  const std::string item = policy + "/*[local-name()='disabledList']/*[local-name()='item']";
  EXPECT_EQ(XPath(kAdmx, "count(" + item + ")"), "1");
  EXPECT_EQ(XPath(kAdmx, item + "/@key"), GetParam().key);
  EXPECT_EQ(XPath(kAdmx, item + "/@valueName"), kServerValueName);
  EXPECT_EQ(XPath(kAdmx, "count(" + item + "/*/*[local-name()='delete'])"), "1");
  // Its explanation names that key, in both languages.
  const std::string help_id = XPath(kAdmx, policy + "/@explainText");
  const std::string id = help_id.substr(9, help_id.size() - 10);  // $(string.ID)
  for (const auto &language : kLanguages) {
    EXPECT_NE(Texts(language).at(id).find("HKEY_LOCAL_MACHINE\\" + GetParam().key),
              std::string::npos)
        << language;
  }
}

INSTANTIATE_TEST_SUITE_P(EachKindOfWindows, PolicyKeys,
                         ::testing::Values(PolicyCase{"ServerAddressWindows32", kConfigKeyPath},
                                           PolicyCase{"ServerAddressWindows64",
                                                      KeyOn64BitWindows()}),
                         [](const auto &info) { return std::string(info.param.policy); });

}  // namespace
