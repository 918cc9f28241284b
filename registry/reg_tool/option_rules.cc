#include "option_rules.h"

#include <strings.h>

namespace reg_tool {
namespace {

// One name may mean different things to different operations: /f is force
// for add and delete but the search text for query, as in reg.exe.
constexpr OptionRule kOptions[] = {
    {"v", Option::kValue, Argument::kWord, kInQuery | kInAdd | kInDelete},
    {"ve", Option::kDefaultValue, Argument::kNone, kInQuery | kInAdd | kInDelete},
    {"va", Option::kAllValues, Argument::kNone, kInDelete},
    {"s", Option::kRecursive, Argument::kNone, kInQuery | kInCopy},
    {"f", Option::kFind, Argument::kWord, kInQuery},
    {"k", Option::kKeyNamesOnly, Argument::kNone, kInQuery},
    {"d", Option::kDataOnly, Argument::kNone, kInQuery},
    {"c", Option::kCaseSensitive, Argument::kNone, kInQuery},
    {"e", Option::kExact, Argument::kNone, kInQuery},
    {"t", Option::kType, Argument::kWord, kInAdd},
    {"d", Option::kData, Argument::kText, kInAdd},
    {"s", Option::kSeparator, Argument::kWord, kInAdd},
    {"f", Option::kForce, Argument::kNone, kInAdd | kInDelete | kInCopy},
    {"y", Option::kOverwrite, Argument::kNone, kInExport},
    {"reg:32", Option::kView32, Argument::kNone, kInEvery},
    {"reg:64", Option::kView64, Argument::kNone, kInEvery},
};

unsigned BitOf(Operation operation) {
  switch (operation) {
    case Operation::kQuery:
      return kInQuery;
    case Operation::kAdd:
      return kInAdd;
    case Operation::kDelete:
      return kInDelete;
    case Operation::kExport:
      return kInExport;
    case Operation::kImport:
      return kInImport;
    case Operation::kCopy:
      return kInCopy;
  }
  return 0;
}

bool Names(const std::string &arg, const OptionRule &rule) {
  return LooksLikeOption(arg) && strcasecmp(arg.c_str() + 1, rule.name) == 0;
}

}  // namespace

bool LooksLikeOption(const std::string &arg) {
  return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
}

const OptionRule *OptionNamed(const std::string &arg, Operation operation) {
  for (const OptionRule &rule : kOptions) {
    if ((rule.operations & BitOf(operation)) != 0 && Names(arg, rule)) return &rule;
  }
  return nullptr;
}

bool IsAnyOption(const std::string &arg) {
  for (const OptionRule &rule : kOptions) {
    if (Names(arg, rule)) return true;
  }
  return false;
}

}  // namespace reg_tool
