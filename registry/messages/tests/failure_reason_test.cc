#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "registry_messages.h"

namespace {

struct KnownCode {
  const char *name;
  LONG code;
};

class EveryKnownCode : public testing::TestWithParam<KnownCode> {};

// Callers end the line themselves: a reason with its own full stop would end in "..".
TEST_P(EveryKnownCode, HasAClauseOfItsOwnForEitherIntent) {
  const std::string fallback = RegistryFailureReason(99999, RegistryIntent::kChanging);
  for (const RegistryIntent intent : {RegistryIntent::kReading, RegistryIntent::kChanging}) {
    const std::string reason = RegistryFailureReason(GetParam().code, intent);
    ASSERT_FALSE(reason.empty());
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(reason.front()))) << reason;
    EXPECT_NE(reason.back(), '.') << reason;
    EXPECT_EQ(reason.find("99999"), std::string::npos) << reason;
    EXPECT_EQ(reason.find(std::to_string(GetParam().code)), std::string::npos)
        << "falls back to the bare number: " << reason;
    EXPECT_NE(reason, fallback);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EveryKnownCode,
    testing::Values(KnownCode{"FileNotFound", ERROR_FILE_NOT_FOUND},
                    KnownCode{"AccessDenied", ERROR_ACCESS_DENIED},
                    KnownCode{"BadDb", ERROR_BADDB},
                    KnownCode{"RegistryIoFailed", ERROR_REGISTRY_IO_FAILED},
                    KnownCode{"BadPathname", ERROR_BAD_PATHNAME},
                    KnownCode{"InvalidParameter", ERROR_INVALID_PARAMETER},
                    KnownCode{"KeyDeleted", ERROR_KEY_DELETED}, KnownCode{"Busy", ERROR_BUSY},
                    KnownCode{"DiskFull", ERROR_DISK_FULL},
                    KnownCode{"NotEnoughMemory", ERROR_NOT_ENOUGH_MEMORY},
                    KnownCode{"TreeTooDeep", ERROR_FILENAME_EXCED_RANGE},
                    KnownCode{"ValueTooLarge", ERROR_FILE_TOO_LARGE},
                    KnownCode{"ReadOnlyFileSystem", ERROR_WRITE_PROTECT}),
    [](const testing::TestParamInfo<KnownCode> &info) { return std::string(info.param.name); });

TEST(RegistryFailureReason, AccessDeniedToAChangeAsksForTheAdministrator) {
  const std::string changing = RegistryFailureReason(ERROR_ACCESS_DENIED, RegistryIntent::kChanging);
  const std::string reading = RegistryFailureReason(ERROR_ACCESS_DENIED, RegistryIntent::kReading);
  EXPECT_NE(changing.find("direitos de administrador"), std::string::npos) << changing;
  EXPECT_EQ(reading.find("administrador"), std::string::npos) << reading;
  EXPECT_EQ(reading.rfind("acesso negado", 0), 0u) << reading;
}

// No store problem recorded: access denied is the user's want of the right.
TEST(LacksAdministratorRight, OnlyForAccessDenied) {
  EXPECT_TRUE(LacksAdministratorRight(ERROR_ACCESS_DENIED));
  for (const LONG code : {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_BADDB, ERROR_WRITE_PROTECT,
                          ERROR_BUSY, ERROR_DISK_FULL}) {
    EXPECT_FALSE(LacksAdministratorRight(code)) << code;
  }
}

TEST(RegistryFailureReason, AnUnknownCodeIsGivenByItsNumber) {
  EXPECT_EQ(RegistryFailureReason(12345, RegistryIntent::kReading),
            "o Registro respondeu com o erro 12345");
  EXPECT_EQ(RegistryFailureReason(-7, RegistryIntent::kChanging),
            "o Registro respondeu com o erro -7");
}

}  // namespace
