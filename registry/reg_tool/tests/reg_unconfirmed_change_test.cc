// A change that every reader sees but the disk did not confirm is made: reg
// reports the success and warns that a power cut may still undo it.
#include <gtest/gtest.h>

#include <string>

#include "folder_sync_failure.h"
#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

using test_support::TempStore;

TEST(RegUnconfirmedChange, IsReportedAsMadeWithAWarning) {
  TempStore store;
  ASSERT_EQ(test_support::StoreValue(kKestKey, "server", REG_SZ, std::string("antigo", 7)),
            ERROR_SUCCESS);

  test_support::ProcessResult run;
  {
    test_support::FolderSyncFailure failing_disk;
    run = RunReg({"add", std::string("HKLM\\") + kKestKey, "/v", "server", "/d", "novo", "/f"});
  }

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "A operação foi concluída com êxito.\n");
  EXPECT_EQ(run.err, "AVISO: a alteração foi feita e já está visível, mas o sistema não confirmou "
                     "a gravação de " + store.file() +
                         " em disco; ela pode se perder em uma queda de energia.\n");
  const std::optional<test_support::StoredValue> stored = test_support::ReadValue(kKestKey, "server");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->bytes, std::string("novo", 5));
}

// The exported file is in place; only the folder's sync failed.
TEST(RegUnconfirmedChange, AnExportIsWrittenWithAWarning) {
  TempStore store;
  ASSERT_EQ(test_support::StoreValue(kKestKey, "server", REG_SZ, std::string("antigo", 7)),
            ERROR_SUCCESS);
  const std::string file = store.Beside("saida.reg");

  test_support::ProcessResult run;
  {
    test_support::FolderSyncFailure failing_disk;
    run = RunReg({"export", std::string("HKLM\\") + kKestKey, file, "/y"});
  }

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "A operação foi concluída com êxito.\n");
  EXPECT_EQ(run.err, "AVISO: o arquivo " + file +
                         " foi gravado, mas o sistema não confirmou a gravação em disco (erro de "
                         "entrada e saída); ele pode se perder em uma queda de energia.\n");
  EXPECT_EQ(test_support::ReadFileBytes(file).substr(0, 2), "\xff\xfe") << "no .reg file there";
}

}  // namespace
