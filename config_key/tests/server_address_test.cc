#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server_address.h"

namespace {

struct AddressCase {
  std::string line;
  std::string label;  // verdict and line number, as a test's name takes them
  std::optional<AddressRefusal> verdict;
  std::string text;
};

// The table's line, where CTest lists the case.
void PrintTo(const AddressCase &one, std::ostream *out) { *out << one.line; }

const std::map<std::string, std::optional<AddressRefusal>> kVerdicts = {
    {"accepted", std::nullopt},
    {"blank", AddressRefusal::kBlank},
    {"too-long", AddressRefusal::kTooLong},
    {"not-utf8", AddressRefusal::kNotUtf8},
    {"control", AddressRefusal::kControlCharacter},
    {"outside-code-page", AddressRefusal::kOutsideCodePage},
    {"hyphen", AddressRefusal::kLeadingHyphen},
    {"help", AddressRefusal::kHelpSwitch},
};

// The table's escapes: \t, \n, \\ and \xHH.
std::string Unescaped(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (text[++i] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == 't' ? '\t' : text[i] == 'n' ? '\n' : text[i];
    }
  }
  return out;
}

std::vector<AddressCase> TableCases() {
  std::ifstream table(SERVER_ADDRESSES);
  std::vector<AddressCase> cases;
  int number = 0;
  for (std::string line; std::getline(table, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t first = line.find('|');
    const std::size_t second = line.find('|', first + 1);
    std::string text;
    const std::string once = Unescaped(line.substr(second + 1));
    for (int i = std::stoi(line.substr(first + 1, second - first - 1)); i > 0; --i) text += once;
    std::string label = line.substr(0, first) + "_line" + std::to_string(number);
    std::replace(label.begin(), label.end(), '-', '_');
    cases.push_back({line, label, kVerdicts.at(line.substr(0, first)), text});
  }
  return cases;
}

class ServerAddressTable : public testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressTable, GivesTheVerdictOfEveryWayIn) {
  EXPECT_EQ(ServerAddressRefusal(GetParam().text), GetParam().verdict) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Table, ServerAddressTable, testing::ValuesIn(TableCases()),
                         [](const testing::TestParamInfo<AddressCase> &info) {
                           return info.param.label;
                         });

TEST(ServerAddressTable, HasEveryVerdict) {
  std::map<std::optional<AddressRefusal>, int> seen;
  for (const AddressCase &one : TableCases()) ++seen[one.verdict];
  EXPECT_EQ(seen.size(), kVerdicts.size());
}

// Code page 1252's letters past U+00FF are taken, its five holes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D, controls in Unicode) and the letters next to them are not.
TEST(ServerAddress, TakesCodePage1252AndNothingBeside) {
  for (const char *taken : {"\u20AC", "\u0152", "\u017D", "\u2122", "\u0178", "\u00A0", "\u00FF"})
    EXPECT_EQ(ServerAddressRefusal(std::string("a") + taken), std::nullopt) << taken;
  for (const char *refused : {"\u20AD", "\u0151", "\u2123", "\u0100", "\U0001F600"})
    EXPECT_EQ(ServerAddressRefusal(std::string("a") + refused), AddressRefusal::kOutsideCodePage)
        << refused;
  EXPECT_EQ(ServerAddressRefusal("a\u0081"), AddressRefusal::kControlCharacter);
}

// What comes over a pipe is not a command line: a NUL and surrogates too.
TEST(ServerAddress, RefusesWhatNoCommandLineCarries) {
  EXPECT_EQ(ServerAddressRefusal(std::string("a\0b", 3)), AddressRefusal::kControlCharacter);
  EXPECT_EQ(ServerAddressRefusal("a\xED\xA0\x80"), AddressRefusal::kNotUtf8);
  EXPECT_EQ(ServerAddressRefusal("a\xF4\x90\x80\x80"), AddressRefusal::kNotUtf8);
  EXPECT_EQ(ServerAddressRefusal("a\xE2\x82"), AddressRefusal::kNotUtf8);
  EXPECT_EQ(ServerAddressRefusal(std::string(kMaxServerAddressBytes + 1, ' ')),
            AddressRefusal::kBlank);
}

TEST(ServerAddress, EveryRefusalHasItsOwnReason) {
  std::map<std::string, int> reasons;
  for (const auto &[name, verdict] : kVerdicts)
    if (verdict) ++reasons[AddressRefusalReason(*verdict)];
  EXPECT_EQ(reasons.size(), kVerdicts.size() - 1);
  EXPECT_EQ(AddressRefusalReason(AddressRefusal::kBlank), "está em branco");
  EXPECT_EQ(AddressRefusalReason(AddressRefusal::kTooLong), "tem mais de 1023 bytes");
}

}  // namespace
