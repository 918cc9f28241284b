#include "output.h"

#include <cerrno>
#include <cstdio>

#include "messages.h"

namespace reg_tool {
namespace {

// The first failure's errno, for stdio keeps only that there was one.
int first_error = 0;

void Remember(bool written) {
  if (!written && first_error == 0) first_error = errno != 0 ? errno : EIO;
}

}  // namespace

void Print(const std::string &text) {
  errno = 0;
  Remember(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void PrintNow(const std::string &text) {
  Print(text);
  errno = 0;
  Remember(std::fflush(stdout) == 0);
}

int CloseOutput(int status) {
  errno = 0;
  Remember(std::fflush(stdout) == 0);
  Remember(std::fclose(stdout) == 0);
  if (first_error == 0) return status;
  Fail("não foi possível escrever a saída: " + SystemErrorText(first_error) + ".");
  return 1;
}

}  // namespace reg_tool
