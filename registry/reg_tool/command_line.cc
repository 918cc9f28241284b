#include "command_line.h"

#include <strings.h>

#include <map>

#include "help_switch.h"
#include "option_rules.h"
#include "text.h"
#include "usage.h"

namespace reg_tool {
namespace {

// Each option given, with its argument ("" for one that takes none).
using GivenOptions = std::map<Option, std::string>;

std::optional<Operation> OperationNamed(const std::string &word) {
  for (Operation operation : {Operation::kQuery, Operation::kAdd, Operation::kDelete,
                              Operation::kCopy, Operation::kExport, Operation::kImport}) {
    if (strcasecmp(word.c_str(), OperationName(operation)) == 0) return operation;
  }
  return std::nullopt;
}

Failure SyntaxError(const std::string &reason, const std::string &usage_of) {
  return Failure{"sintaxe inválida: " + reason + ".\nDigite \"" + usage_of +
                 " /?\" para ver o uso."};
}

Failure SyntaxError(const std::string &reason, Operation operation) {
  return SyntaxError(reason, std::string("REG ") + OperationName(operation));
}

// A switch reg does not take, where it stands: refused as every program of
// ours refuses one.
Failure UnknownSwitch(const std::string &arg, const std::string &usage_of) {
  Failure failure = SyntaxError(UnknownSwitchReason(arg), usage_of);
  failure.status = kUnknownSwitchStatus;
  return failure;
}

// What comes before the options: the key, the file, or both.
std::vector<std::string Command::*> PositionalsOf(Operation operation) {
  switch (operation) {
    case Operation::kExport:
      return {&Command::key, &Command::file};
    case Operation::kImport:
      return {&Command::file};
    case Operation::kCopy:
      return {&Command::key, &Command::destination};
    default:
      return {&Command::key};
  }
}

const char *Described(std::string Command::*positional) {
  if (positional == &Command::key) return "o nome da chave";
  return positional == &Command::destination ? "o nome da chave de destino" : "o nome do arquivo";
}

// query's /v may go without a name beside /f: the search is then in value names.
bool MayGoWithoutName(const OptionRule &rule, Operation operation) {
  return rule.option == Option::kValue && operation == Operation::kQuery;
}

// The argument of the option at `*i`, which moves onto it. A name is never
// one of the options, so that `/v /f` lacks its name instead of naming "/f".
Parsed<std::string> ArgumentOf(const OptionRule &rule, const std::vector<std::string> &args,
                               size_t *i, Operation operation) {
  const std::string &option = args[*i];
  const bool missing =
      *i + 1 == args.size() || (rule.argument == Argument::kWord && IsAnyOption(args[*i + 1]));
  if (missing) {
    return SyntaxError(
        "falta o argumento de " + option +
            (rule.option == Option::kValue ? " (para o valor sem nome, use /ve)" : ""),
        operation);
  }
  return args[++*i];
}

// Everything from `first` on: options, each at most once, and their arguments.
Parsed<GivenOptions> ReadOptions(const std::vector<std::string> &args, size_t first,
                                 Operation operation) {
  GivenOptions given;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string &arg = args[i];
    const OptionRule *rule = OptionNamed(arg, operation);
    if (rule == nullptr) {
      if (IsAnyOption(arg)) {
        return SyntaxError(arg + " não se usa com " + OperationName(operation), operation);
      }
      if (LooksLikeOption(arg))
        return UnknownSwitch(arg, std::string("REG ") + OperationName(operation));
      return SyntaxError("argumento a mais: " + arg, operation);
    }
    if (given.count(rule->option) != 0) return SyntaxError("opção repetida: " + arg, operation);
    const bool has_argument = i + 1 < args.size() && !IsAnyOption(args[i + 1]);
    if (MayGoWithoutName(*rule, operation) && !has_argument) {
      given[Option::kValueNamesOnly] = "";
      continue;
    }
    std::string argument;
    if (rule->argument != Argument::kNone) {
      Parsed<std::string> read = ArgumentOf(*rule, args, &i, operation);
      if (!read) return read.failure();
      argument = *read;
    }
    given[rule->option] = argument;
  }
  return given;
}

size_t CountOf(const GivenOptions &given, std::initializer_list<Option> options) {
  size_t count = 0;
  for (Option option : options) count += given.count(option);
  return count;
}

// Options that exclude each other, and options that need another.
std::optional<std::string> ConflictIn(const GivenOptions &given) {
  if (CountOf(given, {Option::kValue, Option::kDefaultValue, Option::kAllValues,
                      Option::kValueNamesOnly}) > 1) {
    return "use só uma das opções /v, /ve e /va";
  }
  if (CountOf(given, {Option::kView32, Option::kView64}) > 1) {
    return "use só uma das opções /reg:32 e /reg:64";
  }
  if (given.count(Option::kSeparator) != 0) {
    const auto type = given.find(Option::kType);
    if (type == given.end() || strcasecmp(type->second.c_str(), "REG_MULTI_SZ") != 0) {
      return "/s só se usa com /t REG_MULTI_SZ";
    }
    if (CharacterCount(given.at(Option::kSeparator)) != 1) {
      return "o separador de /s é um só caractere, não \"" + given.at(Option::kSeparator) + "\"";
    }
  }
  const bool searches = given.count(Option::kFind) != 0;
  if (given.count(Option::kValueNamesOnly) != 0 && !searches) {
    return "falta o argumento de /v (sem nome, só com /f; para o valor sem nome, use /ve)";
  }
  if (searches && CountOf(given, {Option::kValue, Option::kDefaultValue}) > 0) {
    return "/f não se usa com /v NOME nem /ve";
  }
  if (searches && given.at(Option::kFind).empty()) return "o texto de /f está vazio";
  return std::nullopt;
}

// /k, /d, /c and /e search too: without /f, for any text (*).
bool Searches(const GivenOptions &given) {
  return CountOf(given, {Option::kFind, Option::kKeyNamesOnly, Option::kDataOnly,
                         Option::kCaseSensitive, Option::kExact, Option::kValueNamesOnly}) > 0;
}

Search SearchFrom(const GivenOptions &given) {
  Search search;
  if (given.count(Option::kFind) != 0) search.pattern = given.at(Option::kFind);
  const bool keys_only = given.count(Option::kKeyNamesOnly) != 0;
  const bool data_only = given.count(Option::kDataOnly) != 0;
  const bool value_names_only = given.count(Option::kValueNamesOnly) != 0;
  if (keys_only || data_only || value_names_only) {
    search.in_key_names = keys_only;
    search.in_value_names = value_names_only;
    search.in_data = data_only;
  }
  search.case_sensitive = given.count(Option::kCaseSensitive) != 0;
  search.exact = given.count(Option::kExact) != 0;
  return search;
}

// add without /v nor /ve stores the unnamed value, as reg.exe does.
void ApplyValueChoice(const GivenOptions &given, Command *command) {
  if (given.count(Option::kValue) != 0) {
    command->value_name = given.at(Option::kValue);
    command->values = command->value_name.empty() ? ValueChoice::kDefault : ValueChoice::kNamed;
  } else if (given.count(Option::kDefaultValue) != 0) {
    command->values = ValueChoice::kDefault;
  } else if (given.count(Option::kAllValues) != 0) {
    command->values = ValueChoice::kAll;
  } else if (command->operation == Operation::kAdd) {
    command->values = ValueChoice::kDefault;
  }
}

std::optional<std::string> Find(const GivenOptions &given, Option option) {
  const auto found = given.find(option);
  if (found == given.end()) return std::nullopt;
  return found->second;
}

Command Built(Command command, const GivenOptions &given) {
  ApplyValueChoice(given, &command);
  command.recursive = given.count(Option::kRecursive) != 0;
  if (Searches(given)) command.search = SearchFrom(given);
  command.type = Find(given, Option::kType);
  command.data = Find(given, Option::kData);
  command.separator = Find(given, Option::kSeparator);
  command.force = given.count(Option::kForce) != 0;
  command.overwrite = given.count(Option::kOverwrite) != 0;
  return command;
}

Parsed<Request> ParseOperation(Operation operation, const std::vector<std::string> &args) {
  Command command;
  command.operation = operation;
  const std::vector<std::string Command::*> positionals = PositionalsOf(operation);
  for (size_t i = 0; i < positionals.size(); ++i) {
    const size_t at = i + 1;
    if (at >= args.size() || IsAnyOption(args[at])) {
      return SyntaxError(std::string("falta ") + Described(positionals[i]), operation);
    }
    if (positionals[i] == &Command::file && args[at].empty()) {
      return SyntaxError("o nome do arquivo está vazio", operation);
    }
    command.*positionals[i] = args[at];
  }
  Parsed<GivenOptions> given = ReadOptions(args, positionals.size() + 1, operation);
  if (!given) return given.failure();
  if (const std::optional<std::string> conflict = ConflictIn(*given)) {
    return SyntaxError(*conflict, operation);
  }
  return Request{Built(std::move(command), *given), ""};
}

}  // namespace

Parsed<Request> ParseCommandLine(const std::vector<std::string> &args) {
  if (args.empty()) {
    std::string usage = GeneralUsage();
    usage.pop_back();  // Fail ends the line
    return Failure{"sintaxe inválida: falta a operação.\n\n" + usage};
  }
  if (IsHelpSwitch(args[0])) {
    // Help stands alone: what follows it is named, as kest_conf names it.
    if (args.size() == 1) return Request{std::nullopt, GeneralUsage()};
    return SyntaxError("argumento a mais: " + args[1], "REG");
  }
  const std::optional<Operation> operation = OperationNamed(args[0]);
  if (!operation && LooksLikeOption(args[0])) return UnknownSwitch(args[0], "REG");
  if (!operation) return SyntaxError("operação desconhecida: " + args[0], "REG");
  // Help stands alone: "reg copy /? /f" is a mistake, not a question.
  if (args.size() == 2 && IsHelpSwitch(args[1])) return Request{std::nullopt, UsageOf(*operation)};
  return ParseOperation(*operation, args);
}

}  // namespace reg_tool
