// The operations; each prints what it has to say and returns the exit status.
#ifndef REG_TOOL_COMMANDS_H
#define REG_TOOL_COMMANDS_H

#include "command_line.h"
#include "key_name.h"

namespace reg_tool {

int RunQuery(const Command &command, const KeyName &key);
int RunAdd(const Command &command, const KeyName &key);
int RunDelete(const Command &command, const KeyName &key);
int RunExport(const Command &command, const KeyName &key);
int RunImport(const Command &command);

// How a value's name is shown: the unnamed one as (Default).
std::string ShownValueName(const std::string &name);

}  // namespace reg_tool

#endif
