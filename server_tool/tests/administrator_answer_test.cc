// What the window makes of the answer to its request for an administrator:
// pkexec's statuses, and root's vdr's own lines.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "administrator_request.h"

namespace {

using Kind = AdministratorAnswer::Kind;

struct Case {
  const char *name;
  int status;
  std::string errors;
  Kind kind;
  std::string reason;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class AnswerTest : public testing::TestWithParam<Case> {};

TEST_P(AnswerTest, KindAndReason) {
  const Case &c = GetParam();
  const AdministratorAnswer answer = AnswerFrom(c.status, c.errors);
  EXPECT_EQ(answer.kind, c.kind);
  EXPECT_EQ(answer.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, AnswerTest,
    testing::Values(
        Case{"Stored", 0, "", Kind::kStored, ""},
        Case{"StoredWithAWarning", 0, "vdr: AVISO: o disco não confirmou a gravação.\n",
             Kind::kStored, "o disco não confirmou a gravação"},
        Case{"StoreRefused", 1,
             "vdr: não foi possível gravar o endereço do servidor: o arquivo do Registro "
             "/var/lib/winreg/x está danificado.\n",
             Kind::kNotStored, "o arquivo do Registro /var/lib/winreg/x está danificado"},
        Case{"AddressRefused", 1,
             "vdr: o endereço do servidor está em branco; nada foi gravado.\n", Kind::kNotStored,
             "o endereço do servidor está em branco; nada foi gravado"},
        Case{"Dismissed", 126, "Error executing command as another user: Request dismissed\n",
             Kind::kNotGiven, ""},
        Case{"NotAuthorized", 127, "Error executing command as another user: Not authorized\n",
             Kind::kNotGiven, ""},
        // pkexec's own failure, whatever status it has, is no reason of vdr's.
        Case{"PkexecsOwnLine", 1, "Error getting authority: no bus\n", Kind::kNotGiven, ""},
        Case{"KilledBySignal", -1, "", Kind::kNotGiven, ""}),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
