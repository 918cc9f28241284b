// The stand-in's store is one file: a reason about the file names the one in use.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "registry_messages.h"
#include "temp_store.h"

namespace {

class ReasonNamingTheStoreFile : public testing::TestWithParam<LONG> {};

TEST_P(ReasonNamingTheStoreFile, NamesTheFileThatWINREG_DIRChooses) {
  test_support::TempStore store;
  const std::string reason = RegistryFailureReason(GetParam(), RegistryIntent::kChanging);
  EXPECT_NE(reason.find(" " + store.file()), std::string::npos) << reason;
  EXPECT_EQ(reason.find("/var/lib/winreg"), std::string::npos) << reason;
}

TEST_P(ReasonNamingTheStoreFile, NamesTheMachineWideFileWithoutWINREG_DIR) {
  const char *chosen = getenv("WINREG_DIR");
  const std::string saved = chosen != nullptr ? chosen : "";
  unsetenv("WINREG_DIR");
  const std::string reason = RegistryFailureReason(GetParam(), RegistryIntent::kReading);
  if (chosen != nullptr) setenv("WINREG_DIR", saved.c_str(), 1);
  EXPECT_NE(reason.find(" /var/lib/winreg/HKEY_LOCAL_MACHINE.sqlite3"), std::string::npos)
      << reason;
}

INSTANTIATE_TEST_SUITE_P(DamageAndInputOutput, ReasonNamingTheStoreFile,
                         testing::Values(ERROR_BADDB, ERROR_REGISTRY_IO_FAILED));

TEST(RegistryFailureReason, ADamagedStoreIsSaidToBeLeftAsItWas) {
  test_support::TempStore store;
  EXPECT_EQ(RegistryFailureReason(ERROR_BADDB, RegistryIntent::kChanging),
            "o arquivo do Registro " + store.file() +
                " está danificado ou não é um banco de dados do Registro; nada foi alterado nele; "
                "restaure-o de uma cópia de segurança, ou mova-o para outro lugar, crie um novo "
                "com sudo WINREG_DIR=" + store.folder() +
                " kest_conf e grave de novo o endereço do servidor com sudo WINREG_DIR=" +
                store.folder() + " vdr ENDEREÇO");
}

}  // namespace
