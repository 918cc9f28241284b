// write_server: stores what it reads on stdin as the server address through
// WriteKDB, as the server tool does with its argument. The text comes on stdin
// because a Windows command line passes through the ANSI code page and holds
// at most 32767 characters, and the tests need exact bytes of any length.
// Exit status: the registry's result code.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "config_key.h"
#include "registry_messages.h"

int main() {
  _setmode(_fileno(stdin), _O_BINARY);  // keep CR and ^Z bytes as they are
  std::string text;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) text.append(chunk, n);

  if (std::ferror(stdin)) {
    std::fprintf(stderr, "write_server: não foi possível ler a entrada.\n");
    return ERROR_INVALID_PARAMETER;
  }

  const LONG result = WriteKDB(text);
  if (result != ERROR_SUCCESS)
    std::fprintf(stderr, "write_server: %s.\n",
                 RegistryFailureReason(result, RegistryIntent::kChanging).c_str());
  return result;
}
