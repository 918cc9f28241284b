// What reg tells the user, in Portuguese.
#ifndef REG_TOOL_MESSAGES_H
#define REG_TOOL_MESSAGES_H

#include <string>

#include "registry.h"
#include "registry_messages.h"

namespace reg_tool {

// Prints "ERRO: text" on stderr, its control bytes escaped; returns the exit
// status of a failure.
int Fail(const std::string &text);
// As Fail, for a message of lines of its own (a syntax error and the usage):
// each line escaped, the line ends kept.
int FailOnLines(const std::string &text);
// Prints "AVISO: text" on stderr, its control bytes escaped.
void Warn(const std::string &text);
int FailWith(LONG code, RegistryIntent intent);

// Prints the line add, delete and the file operations end with; returns the exit status of success.
int Succeed();

// errno as a short Portuguese phrase.
std::string SystemErrorText(int error);

}  // namespace reg_tool

#endif
