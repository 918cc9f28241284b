/* durable_write_floor FOLDER: one durable write of 64 bytes, as a whole
 * process that loads only libc, to set beside a whole `reg add`. */
#include <stdio.h>

#include "durable_write.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("uso: durable_write_floor PASTA\n", stderr);
    return 2;
  }
  if (DurableWrite(argv[1]) != 0) {
    perror("durable_write_floor");
    return 1;
  }
  return 0;
}
