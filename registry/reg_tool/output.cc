#include "output.h"

#include "kept_output.h"
#include "messages.h"

namespace reg_tool {

void Print(const std::string &text) { WriteOutput(text, false); }

bool PrintNow(const std::string &text) { return WriteOutput(text, true); }

int CloseOutput(int status, bool output_is_the_result) {
  const int error = CloseKeptOutput();
  // A failure has told its own reason already.
  if (error == 0 || status != 0) return status;
  const std::string why = SystemErrorText(error);
  if (output_is_the_result) {
    Fail("não foi possível escrever a saída: " + why + ".");
    return 1;
  }
  Warn("a operação foi concluída, mas não foi possível escrever a saída: " + why + ".");
  return status;
}

}  // namespace reg_tool
