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

bool PrintNow(const std::string &text) {
  Print(text);
  errno = 0;
  Remember(std::fflush(stdout) == 0);
  return first_error == 0;
}

int CloseOutput(int status, bool output_is_the_result) {
  errno = 0;
  Remember(std::fflush(stdout) == 0);
  Remember(std::fclose(stdout) == 0);
  // A failure has told its own reason already.
  if (first_error == 0 || status != 0) return status;
  const std::string why = SystemErrorText(first_error);
  if (output_is_the_result) {
    Fail("não foi possível escrever a saída: " + why + ".");
    return 1;
  }
  std::fprintf(stderr,
               "AVISO: a operação foi concluída, mas não foi possível escrever a saída: %s.\n",
               why.c_str());
  return status;
}

}  // namespace reg_tool
