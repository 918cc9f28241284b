// Standard output, whose failures are kept until the end so that reg can
// report them.
#ifndef REG_TOOL_OUTPUT_H
#define REG_TOOL_OUTPUT_H

#include <string>

namespace reg_tool {

// Writes `text` to stdout.
void Print(const std::string &text);

// Writes `text` to stdout at once, for a question that waits for an answer;
// false when it could not be written.
bool PrintNow(const std::string &text);

// Flushes and closes stdout. When anything printed by a command that
// succeeded could not be written, says so on stderr, and returns 1 if the
// output was the command's result (what query found, the help); a change
// already made stays a success. Otherwise `status`.
int CloseOutput(int status, bool output_is_the_result);

}  // namespace reg_tool

#endif
