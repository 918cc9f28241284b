#include "kept_output.h"

#include <cerrno>
#include <cstdio>

namespace {

// The first failure's errno, for stdio keeps only that there was one.
int first_error = 0;

void Remember(bool written) {
  if (!written && first_error == 0) first_error = errno != 0 ? errno : EIO;
}

}  // namespace

bool WriteOutput(const std::string &text, bool now) {
  errno = 0;
  Remember(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
  if (now) {
    errno = 0;
    Remember(std::fflush(stdout) == 0);
  }
  return first_error == 0;
}

int CloseKeptOutput() {
  errno = 0;
  Remember(std::fflush(stdout) == 0);
  Remember(std::fclose(stdout) == 0);
  return first_error;
}
