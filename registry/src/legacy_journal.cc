#include "legacy_journal.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "connection.h"

namespace winreg {
namespace {

LONG CreatePrivateFile(const Fd &folder, const std::string &folder_path, const std::string &name,
                       Fd *file) {
  *file = Fd(openat(folder.get(), name.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return file->is_open() ? ERROR_SUCCESS : FailedOn(folder_path + "/" + name, errno);
}

// SQLite rolls a hot journal back when it first reads the file; the check
// that follows is the one every writer runs on a file it did not make.
bool RollBackAndCheck(const std::string &path) {
  Connection connection;
  if (connection.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW) != SQLITE_OK) return false;
  int rc = SQLITE_OK;
  sqlite3_stmt *check = connection.Statement("PRAGMA integrity_check", &rc);
  if (check == nullptr || sqlite3_step(check) != SQLITE_ROW) return false;
  const unsigned char *verdict = sqlite3_column_text(check, 0);
  return verdict != nullptr && std::strcmp(reinterpret_cast<const char *>(verdict), "ok") == 0;
}

}  // namespace

bool FindLegacyJournal(const Fd &folder, const std::string &folder_path, Fd *journal) {
  struct stat info;
  return OpenTrustedFile(folder, folder_path, kLegacyJournalName, journal, &info) ==
             ERROR_SUCCESS &&
         info.st_size > 0;
}

LONG RollBackInCopy(const Fd &store, const Fd &journal, const Fd &folder,
                    const std::string &folder_path, const char *name, Fd *copy) {
  const std::string path = folder_path + "/" + name;
  const std::string journal_name = std::string(name) + "-journal";
  Fd journal_copy;
  LONG result = CreatePrivateFile(folder, folder_path, name, copy);
  if (result == ERROR_SUCCESS) result = CopyContents(store.get(), copy->get(), path);
  if (result == ERROR_SUCCESS) result = CreatePrivateFile(folder, folder_path, journal_name, &journal_copy);
  if (result == ERROR_SUCCESS) {
    result = CopyContents(journal.get(), journal_copy.get(), path + "-journal");
  }
  if (result == ERROR_SUCCESS && !RollBackAndCheck(path)) {
    result = Refuse(ERROR_BADDB, folder_path + "/" + kStoreName, StoreProblemReason::kDamaged);
  }
  unlinkat(folder.get(), journal_name.c_str(), 0);  // SQLite removed it unless it failed
  if (result != ERROR_SUCCESS) {
    if (copy->is_open()) unlinkat(folder.get(), name, 0);
    copy->Close();
  }
  return result;
}

}  // namespace winreg
