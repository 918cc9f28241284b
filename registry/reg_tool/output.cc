#include "output.h"

#include "file_io.h"
#include "kept_output.h"
#include "messages.h"

namespace reg_tool {

void Print(const std::string &text) { WriteOutput(text, false); }

void PrintNow(const std::string &text) { WriteOutput(text, true); }

int CloseOutput(int status) {
  const int error = CloseKeptOutput();
  if (error == 0) return status;
  Fail("não foi possível escrever a saída: " + SystemErrorText(error) + ".");
  return 1;
}

}  // namespace reg_tool
