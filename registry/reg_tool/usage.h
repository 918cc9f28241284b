// The help texts reg prints for /?.
#ifndef REG_TOOL_USAGE_H
#define REG_TOOL_USAGE_H

#include <string>

#include "command_line.h"

namespace reg_tool {

std::string GeneralUsage();
std::string UsageOf(Operation operation);

// The name an operation is typed as, in reg.exe's capitals.
const char *OperationName(Operation operation);

}  // namespace reg_tool

#endif
