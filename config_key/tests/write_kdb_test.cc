#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "config_key.h"
#include "process.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using test_support::ReadValue;
using test_support::StoredValue;
using test_support::StoreValue;
using test_support::TempStore;

std::string EveryByteButNul() {
  std::string bytes;
  for (int byte = 0x01; byte <= 0xFF; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

struct TextCase {
  const char *label;
  std::string text;
};

class WriteKDBStores : public testing::TestWithParam<TextCase> {
 protected:
  TempStore store_;
};

TEST_P(WriteKDBStores, TheTextsBytesAndOneNul) {
  const std::string &text = GetParam().text;
  ASSERT_EQ(WriteKDB(text), ERROR_SUCCESS);

  const auto stored = ReadValue(kConfigKeyPath, kServerValueName);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, static_cast<DWORD>(REG_SZ));
  ASSERT_EQ(stored->bytes.size(), text.size() + 1);
  EXPECT_EQ(stored->bytes, text + '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WriteKDBStores,
    testing::Values(TextCase{"empty", ""}, TextCase{"host_name", "kest.vandrel.example"},
                    TextCase{"address_with_port", "192.168.0.10:8080"},
                    TextCase{"one_mebibyte", std::string(1 << 20, 'k')},
                    TextCase{"every_byte_but_nul", EveryByteButNul()},
                    TextCase{"utf8_beyond_ascii", "servidor-produção.exemplo.br"},
                    TextCase{"quotes", "\"quoted\" 'single'"},
                    TextCase{"backslashes", "\\\\server\\share\\"},
                    TextCase{"newlines_and_spaces", " line one\nline two\r\n\t"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.label); });

TEST(ConfigKeyPath, PrefixAndVersionMakeTheWholePath) {
  EXPECT_EQ(std::string(kConfigKeyPrefix) + kConfigKeyVersion, kConfigKeyPath);
}

TEST(WriteKDB, CreatesTheKeyWithEveryMissingParent) {
  TempStore store;
  ASSERT_FALSE(test_support::KeyExists("SOFTWARE"));

  ASSERT_EQ(WriteKDB("host"), ERROR_SUCCESS);

  for (const char *path : {"SOFTWARE", "SOFTWARE\\vandrel", "SOFTWARE\\vandrel\\kest", kConfigKeyPath}) {
    EXPECT_TRUE(test_support::KeyExists(path)) << path;
  }
}

TEST(WriteKDB, ReplacesTheAddressAndLeavesOtherValues) {
  TempStore store;
  const std::string port("\x90\x1f\0\0", 4);
  ASSERT_EQ(StoreValue(kConfigKeyPath, "port", REG_DWORD, port), ERROR_SUCCESS);

  ASSERT_EQ(WriteKDB("first.example"), ERROR_SUCCESS);
  ASSERT_EQ(WriteKDB("second"), ERROR_SUCCESS);

  EXPECT_EQ(ReadValue(kConfigKeyPath, kServerValueName),
            (StoredValue{REG_SZ, std::string("second\0", 7)}));
  EXPECT_EQ(ReadValue(kConfigKeyPath, "port"), (StoredValue{REG_DWORD, port}));
}

// Runs WriteKDB as the unprivileged user in a child and hands back its result.
LONG WriteKDBAsNobody(const std::string &text) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!test_support::BecomeNobody()) _exit(255);
    _exit(static_cast<int>(WriteKDB(text)) & 0xFF);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WriteKDB, ReportsAccessDeniedToAUserWhoMayNotWriteAndChangesNothing) {
  if (!test_support::CanDropPrivileges()) GTEST_SKIP() << "needs root to become another user";
  TempStore store;
  ASSERT_EQ(WriteKDB("admin.example"), ERROR_SUCCESS);
  const std::string before = store.FileBytes();

  EXPECT_EQ(WriteKDBAsNobody("attacker.example"), ERROR_ACCESS_DENIED);

  EXPECT_EQ(store.FileBytes(), before);
  EXPECT_EQ(ReadValue(kConfigKeyPath, kServerValueName),
            (StoredValue{REG_SZ, std::string("admin.example\0", 14)}));
}

}  // namespace
