#include <cstdio>

#include "config_key.h"

#ifdef _WIN32
// A handle is no small number that the next file opened could take.
void ReserveStandardStreams() {}
#else
#include <fcntl.h>
#include <unistd.h>

void ReserveStandardStreams() {
  // /dev/full for stdout: what is written there fails, as it did on the closed one.
  const char *const stand_ins[] = {"/dev/null", "/dev/full", "/dev/null"};
  const int modes[] = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // The lowest free number is fd itself, for every lower one is open.
    open(stand_ins[fd], modes[fd]);
  }
}
#endif

bool CloseStandardOutput() {
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return std::fclose(stdout) == 0 && flushed;
}
