// The API's boundary: the one place where what a call found becomes what its
// caller sees, the code it returns and the record LastStoreProblem() reads
// (this thread's). Nothing inside the store writes or reads that record.
#ifndef REGISTRY_API_BOUNDARY_H
#define REGISTRY_API_BOUNDARY_H

#include <mutex>
#include <new>

#include "open_keys.h"
#include "result.h"

namespace winreg {

// Records `result`'s reason, or that there was none, as this thread's latest
// call's; returns its code.
LONG Answer(const Result &result);

// Closing a handle uses no store: the record still tells of the call before,
// which a caller may read after closing the key it used.
enum class UsesStore { kYes, kNo };

// How often a call is made again when the version it read was replaced
// under it: each time another writer published meanwhile.
constexpr int kReadAttempts = 10;

// Runs one API call under the process's lock; nothing is thrown past it.
template <typename Call>
LONG Guarded(Call call, UsesStore uses_store = UsesStore::kYes) noexcept {
  Result result = ERROR_REGISTRY_IO_FAILED;
  try {
    std::lock_guard lock(OpenKeys::Instance().mutex());
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
      result = call(OpenKeys::Instance());
      if (!result.replaced_under_read()) break;
    }
  } catch (const std::bad_alloc &) {
    result = ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    result = ERROR_REGISTRY_IO_FAILED;
  }
  return uses_store == UsesStore::kYes ? Answer(result) : result.code();
}

}  // namespace winreg

#endif
