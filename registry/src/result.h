// What a step inside the store answers: the Windows code and, when the store
// itself was the cause, the folder or file and why. It travels up with the
// code to the API's boundary (api_boundary.h), the one place that turns it
// into the code returned and the record LastStoreProblem() reads, as an
// NTSTATUS becomes an error code in one place. Nothing converts it back to a
// bare code on the way, so a reason cannot be dropped unseen.
#ifndef REGISTRY_RESULT_H
#define REGISTRY_RESULT_H

#include <optional>
#include <string>
#include <utility>

#include "registry.h"
#include "registry_store.h"

namespace winreg {

class Result {
 public:
  // A code of no store's making: a bad argument, a missing key.
  Result(LONG code) : code_(code) {}  // NOLINT(google-explicit-constructor): codes are results
  // The store is the cause: `path` is the folder or file at fault.
  Result(LONG code, std::string path, StoreProblemReason reason)
      : code_(code), problem_(StoreProblem{code, std::move(path), reason}) {}

  // A read whose version of the store was replaced, and cut short by the
  // writer of the change after, while the read went on: the boundary makes
  // the call again, on the version that has the store's name now. No state
  // of the store: nothing keeps it beyond the call.
  static Result ReplacedUnderRead() {
    Result result(ERROR_REGISTRY_IO_FAILED);
    result.replaced_ = true;
    return result;
  }
  bool replaced_under_read() const { return replaced_; }

  LONG code() const { return code_; }
  // Why, when the store was the cause; also on a success that is not durable.
  const std::optional<StoreProblem> &problem() const { return problem_; }
  bool Is(StoreProblemReason reason) const { return problem_ && problem_->reason == reason; }

  bool operator==(LONG code) const { return code_ == code; }
  bool operator!=(LONG code) const { return code_ != code; }

 private:
  LONG code_;
  std::optional<StoreProblem> problem_;
  bool replaced_ = false;
};

}  // namespace winreg

#endif
