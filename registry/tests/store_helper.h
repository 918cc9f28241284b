// Runs store_writer, the store tests' helper program, as another process.
#ifndef REGISTRY_TESTS_STORE_HELPER_H
#define REGISTRY_TESTS_STORE_HELPER_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "process.h"
#include "registry.h"

namespace store_test {

struct CallOutput {
  LONG result = -1;  // -1 when the helper printed no result
  std::string read;  // what a reading call returned
};

// One `store_writer call OP KEY NAME` in a process of its own.
CallOutput CallInAnotherProcess(const std::string &op, const std::string &key,
                                const std::string &name, bool as_nobody = false);

// store_writer with these arguments, to its end.
test_support::ProcessResult RunHelper(const std::vector<std::string> &args);

// A helper that runs until killed; what it prints comes back through a pipe.
class RunningHelper {
 public:
  explicit RunningHelper(const std::vector<std::string> &args, bool as_nobody = false);
  ~RunningHelper();
  RunningHelper(const RunningHelper &) = delete;
  RunningHelper &operator=(const RunningHelper &) = delete;

  // The next line it prints, without its '\n'; "" when it ended first or
  // printed nothing for seconds.
  std::string ReadLine();
  // SIGKILL, then everything it had printed until then.
  std::string KillAndCollect();
  // It has not ended.
  bool Running();

 private:
  void Reap();

  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

}  // namespace store_test

#endif
