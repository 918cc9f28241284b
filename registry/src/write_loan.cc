#include "write_loan.h"

namespace winreg {

Result WriteLoan::Begin(const std::string &folder) {
  Result result = writer_.Start(folder, connection_.folder(), [this] { connection_.LetGo(); });
  if (result != ERROR_SUCCESS) return result;
  result = MoveOntoCopy();
  // A file no writer of ours made is checked whole before it is changed.
  if (result == ERROR_SUCCESS && !writer_.fresh() && !writer_.known_sound()) {
    result = connection_.CheckWhole();
  }
  if (result == ERROR_SUCCESS) {
    changes_before_ = connection_.total_changes();
    return ERROR_SUCCESS;
  }
  Discard();
  return result;
}

// The connection that shows the very file copied goes on with the copy, its
// cache and statements still true of it; any other starts afresh on it.
Result WriteLoan::MoveOntoCopy() {
  connection_.set_copy_path(writer_.path());
  const bool same_file = connection_.writes() && !writer_.fresh() &&
                         connection_.shown() == writer_.source_identity() &&
                         connection_.Swap(writer_.next());
  Result result = same_file ? Result(ERROR_SUCCESS) : connection_.OpenOnCopy(writer_.next());
  if (result == ERROR_SUCCESS) result = connection_.Exec("BEGIN");
  if (result == ERROR_SUCCESS && !same_file) result = connection_.VerifyCopy(writer_.next());
  return result;
}

// A change that changed nothing leaves the store as it is: reading creates
// nothing. A change that is published but not durable keeps saying so.
Result WriteLoan::Commit() {
  const bool changed = connection_.total_changes() != changes_before_;
  Result result = connection_.Exec("COMMIT");
  if (result == ERROR_SUCCESS && !changed) {
    GiveBack();
    return result;
  }
  if (result == ERROR_SUCCESS) result = connection_.CompactIfMostlyFree(writer_.next());
  if (result == ERROR_SUCCESS) result = writer_.Publish();
  if (result == ERROR_SUCCESS && connection_.Swap(writer_.published())) {
    connection_.Shows(writer_.identity());
  } else {
    connection_.LetGo();  // its cache may not match any file now
  }
  return result;
}

void WriteLoan::Discard() {
  connection_.RollBackIfOpen();
  GiveBack();
}

// The copy holds the same bytes as the store again: the connection reads the
// store itself, or lets go when it cannot.
void WriteLoan::GiveBack() {
  const bool back = !connection_.damaged() && connection_.shown() != FileIdentity{} &&
                    connection_.shown() == writer_.source_identity() &&
                    connection_.Swap(writer_.source());
  if (back) {
    connection_.Shows(writer_.source_identity());
  } else {
    connection_.LetGo();
  }
}

}  // namespace winreg
