// Standard output, whose failures are kept until the end so that reg can
// report them and end with status 1.
#ifndef REG_TOOL_OUTPUT_H
#define REG_TOOL_OUTPUT_H

#include <string>

namespace reg_tool {

// Writes `text` to stdout.
void Print(const std::string &text);

// Writes `text` to stdout at once, for a question that waits for an answer.
void PrintNow(const std::string &text);

// Flushes and closes stdout; `status`, or 1 with a line on stderr when
// anything printed could not be written.
int CloseOutput(int status);

}  // namespace reg_tool

#endif
