#include <fcntl.h>
#include <unistd.h>

#include "standard_streams.h"

void PrintLine(std::FILE *stream, const std::string &line) {
  std::fprintf(stream, "%s\n", line.c_str());
}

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
