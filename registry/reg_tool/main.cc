// reg: reads and edits HKEY_LOCAL_MACHINE from the command line, in the
// syntax of Windows' reg.exe.
#include <cerrno>
#include <cstdio>

#include "commands.h"
#include "file_io.h"
#include "messages.h"

namespace reg_tool {
namespace {

int Run(const Command &command) {
  if (command.operation == Operation::kImport) return RunImport(command);
  const Parsed<KeyName> key = ParseKeyName(command.key);
  if (!key) return Fail(key.why() + ".");
  switch (command.operation) {
    case Operation::kQuery:
      return RunQuery(command, *key);
    case Operation::kAdd:
      return RunAdd(command, *key);
    case Operation::kDelete:
      return RunDelete(command, *key);
    case Operation::kExport:
      return RunExport(command, *key);
    case Operation::kImport:
      break;
  }
  return 1;
}

// What was printed must have reached stdout: a full disk or a closed
// output is a failure, even after the command itself succeeded.
int WithOutputClosed(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  const int error = errno;
  if (std::fclose(stdout) == 0 && flushed) return status;
  Fail("não foi possível escrever a saída: " + SystemErrorText(flushed ? errno : error) + ".");
  return 1;
}

int Main(const std::vector<std::string> &args) {
  const Parsed<Request> request = ParseCommandLine(args);
  if (!request) return Fail(request.why());
  if (!request->command) {
    std::fputs(request->usage.c_str(), stdout);
    return 0;
  }
  return Run(*request->command);
}

}  // namespace
}  // namespace reg_tool

int main(int argc, char **argv) {
  return reg_tool::WithOutputClosed(
      reg_tool::Main(std::vector<std::string>(argv + 1, argv + argc)));
}
