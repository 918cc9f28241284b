// Runs a program to its end and keeps what it printed.
#ifndef TEST_SUPPORT_PROCESS_H
#define TEST_SUPPORT_PROCESS_H

#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

struct ProcessOptions {
  bool as_nobody = false;  // drop to the unprivileged user before exec
  std::string input;       // what the program reads from stdin
};

ProcessResult RunProcess(const std::vector<std::string> &argv, const ProcessOptions &options = {});

// Whether this process may drop to another user (tests of unprivileged users need it).
bool CanDropPrivileges();
// Drops this process, for good, to the unprivileged user and group.
bool BecomeNobody();

}  // namespace test_support

#endif
