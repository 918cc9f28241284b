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

// Only query and the help have their result on stdout; the others end with
// a line that tells of a change already made.
bool OutputIsTheResult(const Request &request) {
  return !request.command || request.command->operation == Operation::kQuery;
}

int Main(const std::vector<std::string> &args) {
  const Parsed<Request> request = ParseCommandLine(args);
  if (!request) {
    Fail(request.why());
    return CloseOutput(request.status(), true);
  }
  if (!request->command) {
    Print(request->usage);
    return CloseOutput(0, true);
  }
  return CloseOutput(Run(*request->command), OutputIsTheResult(*request));
}

}  // namespace
}  // namespace reg_tool

int main(int argc, char **argv) {
  return reg_tool::Main(std::vector<std::string>(argv + 1, argv + argc));
}
