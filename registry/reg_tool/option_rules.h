// The options each operation takes, as reg.exe spells them.
#ifndef REG_TOOL_OPTION_RULES_H
#define REG_TOOL_OPTION_RULES_H

#include <string>

#include "command_line.h"

namespace reg_tool {

enum class Option {
  kValue,
  kDefaultValue,
  kAllValues,
  kRecursive,
  kFind,
  kKeyNamesOnly,
  kDataOnly,
  kCaseSensitive,
  kExact,
  kType,
  kData,
  kSeparator,
  kForce,
  kOverwrite,
  kView32,
  kView64,
  kValueNamesOnly,  // query /v with no name, beside /f; not in the table
};

enum class Argument {
  kNone,
  kWord,  // a name or a word, never one of the operation's options
  kText,  // any text, even one that looks like an option (data)
};

// Which operations take an option: a set of these bits.
enum OperationBit : unsigned {
  kInQuery = 1u << 0,
  kInAdd = 1u << 1,
  kInDelete = 1u << 2,
  kInExport = 1u << 3,
  kInImport = 1u << 4,
  kInCopy = 1u << 5,
  kInEvery = kInQuery | kInAdd | kInDelete | kInExport | kInImport | kInCopy,
};

struct OptionRule {
  const char *name;  // without the leading / or -
  Option option;
  Argument argument;
  unsigned operations;  // OperationBit values
};

// The rule `arg` names for `operation` (any case, / or -), or nullptr.
const OptionRule *OptionNamed(const std::string &arg, Operation operation);

// Whether some operation takes the option `arg` names.
bool IsAnyOption(const std::string &arg);

bool LooksLikeOption(const std::string &arg);

}  // namespace reg_tool

#endif
