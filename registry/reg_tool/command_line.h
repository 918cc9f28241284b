// What a reg command line asks for, in reg.exe's syntax.
#ifndef REG_TOOL_COMMAND_LINE_H
#define REG_TOOL_COMMAND_LINE_H

#include <optional>
#include <string>
#include <vector>

#include "parsed.h"

namespace reg_tool {

enum class Operation { kQuery, kAdd, kDelete, kCopy, kExport, kImport };

// Which values of the key the command is about.
enum class ValueChoice {
  kNone,     // the key itself
  kNamed,    // /v NAME
  kDefault,  // /ve: the unnamed value
  kAll,      // /va
};

// query /f: what to look for, where, and how names and data must match it.
struct Search {
  std::string pattern = "*";  // * stands for any text, ? for any one character
  bool in_key_names = true;
  bool in_value_names = true;
  bool in_data = true;
  bool case_sensitive = false;  // /c
  bool exact = false;           // /e: the whole name or data, not a part of it
};

struct Command {
  Operation operation = Operation::kQuery;
  std::string key;          // as typed, root included; not for import
  std::string destination;  // copy: the key the values go to, as typed
  std::string file;         // export and import
  ValueChoice values = ValueChoice::kNone;
  std::string value_name;
  bool recursive = false;                // query, copy /s
  std::optional<Search> search;          // query /f
  std::optional<std::string> type;       // add /t, as typed
  std::optional<std::string> data;       // add /d
  std::optional<std::string> separator;  // add /s, between REG_MULTI_SZ items
  bool force = false;                    // add, delete, copy /f: no question asked
  bool overwrite = false;                // export /y: replaces the file without asking
};

// A command to run, or the usage text that was asked for.
struct Request {
  std::optional<Command> command;
  std::string usage;
};

// `args` are the arguments after the program name.
Parsed<Request> ParseCommandLine(const std::vector<std::string> &args);

}  // namespace reg_tool

#endif
