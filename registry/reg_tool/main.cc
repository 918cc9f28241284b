// reg: reads and edits HKEY_LOCAL_MACHINE from the command line, in the
// syntax of Windows' reg.exe.
#include "messages.h"
#include "operations.h"
#include "output.h"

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
    case Operation::kCopy: {
      const Parsed<KeyName> destination = ParseKeyName(command.destination);
      if (!destination) return Fail(destination.why() + ".");
      return RunCopy(command, *key, *destination);
    }
    case Operation::kExport:
      return RunExport(command, *key);
    case Operation::kImport:
      break;
  }
  return 1;
}

int Main(const std::vector<std::string> &args) {
  const Parsed<Request> request = ParseCommandLine(args);
  if (!request) return Fail(request.why());
  if (!request->command) {
    Print(request->usage);
    return 0;
  }
  return Run(*request->command);
}

}  // namespace
}  // namespace reg_tool

int main(int argc, char **argv) {
  // What was printed must have reached stdout: a full disk or a closed
  // output is a failure, even after the command itself succeeded.
  return reg_tool::CloseOutput(reg_tool::Main(std::vector<std::string>(argv + 1, argv + argc)));
}
