// The operations; each prints what it has to say and returns the exit status.
#ifndef REG_TOOL_OPERATIONS_H
#define REG_TOOL_OPERATIONS_H

#include "command_line.h"
#include "key_name.h"

namespace reg_tool {

int RunQuery(const Command &command, const KeyName &key);
int RunAdd(const Command &command, const KeyName &key);
int RunDelete(const Command &command, const KeyName &key);
int RunCopy(const Command &command, const KeyName &source, const KeyName &destination);
int RunExport(const Command &command, const KeyName &key);
int RunImport(const Command &command);

}  // namespace reg_tool

#endif
