// What reg tells the user, in Portuguese.
#ifndef REG_TOOL_MESSAGES_H
#define REG_TOOL_MESSAGES_H

#include <string>

#include "registry.h"

namespace reg_tool {

// What the command that met a failure meant to do with the store.
enum class Intent { kRead, kChange };

// Why a registry call failed.
std::string RegistryFailureText(LONG code, Intent intent);

// Prints "ERRO: text" on stderr; returns the exit status of a failure.
int Fail(const std::string &text);
int FailWith(LONG code, Intent intent);

// Prints the line add, delete and the file operations end with; returns the exit status of success.
int Succeed();

}  // namespace reg_tool

#endif
