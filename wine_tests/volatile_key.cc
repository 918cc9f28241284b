// volatile_key PATH: creates HKEY_LOCAL_MACHINE\PATH as a volatile key, below
// which the registry refuses lasting keys (ERROR_CHILD_MUST_BE_VOLATILE):
// under Wine, where every program may write HKLM, the one way found for a
// store of the server address to fail. The key goes when the wineserver ends.
// Exit status: the registry's result code.
#include <cstdio>

#include "registry.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("uso: volatile_key CHAVE\n", stderr);
    return 2;
  }
  HKEY key = nullptr;
  const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, nullptr,
                                      REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return static_cast<int>(result);
}
