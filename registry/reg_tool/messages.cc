#include "messages.h"

#include <cstdio>

#include "output.h"

namespace reg_tool {
namespace {

constexpr char kSuccessLine[] = "A operação foi concluída com êxito.";

}  // namespace

std::string RegistryFailureText(LONG code, RegistryIntent intent) {
  return RegistryFailureReason(code, intent) + ".";
}

int Fail(const std::string &text) {
  std::fprintf(stderr, "ERRO: %s\n", text.c_str());
  return 1;
}

int FailWith(LONG code, RegistryIntent intent) { return Fail(RegistryFailureText(code, intent)); }

int Succeed() {
  Print(std::string(kSuccessLine) + "\n");
  return 0;
}

}  // namespace reg_tool
