// Runs a program with a terminal on one side, as when a person types the
// answers or reads the output.
#ifndef REG_TOOL_TESTS_TERMINAL_PROCESS_H
#define REG_TOOL_TESTS_TERMINAL_PROCESS_H

#include <string>
#include <vector>

#include "process.h"

// Stdin is a pseudo-terminal that has `typed` waiting in it (\x04 at the start
// of a line is the end of input there); stdout and stderr are pipes. A program
// still running after `timeout_ms` is killed and reported with exit_status -1.
test_support::ProcessResult RunWithTerminalInput(const std::vector<std::string> &argv,
                                                 const std::string &typed, int timeout_ms = 10000);

// Stdout is a pseudo-terminal that passes bytes as they are (raw: no CRLF for
// LF), stdin is empty and stderr a pipe; `out` is what reached the terminal.
test_support::ProcessResult RunWithTerminalOutput(const std::vector<std::string> &argv,
                                                  int timeout_ms = 10000);

#endif
