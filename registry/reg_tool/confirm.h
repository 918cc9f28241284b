// Asking before a change that /f (or /y) would make at once.
#ifndef REG_TOOL_CONFIRM_H
#define REG_TOOL_CONFIRM_H

#include <string>

namespace reg_tool {

// Asks `question` (Sim/Não) on stdout and reads the answer from stdin,
// terminal or not, as reg.exe does in batch files. True only for a yes; on
// a no, or at the end of the input, says on stderr that nothing was changed
// and returns false. `skip_option` is the option that would not have asked.
bool Confirm(const std::string &question, const std::string &skip_option);

}  // namespace reg_tool

#endif
