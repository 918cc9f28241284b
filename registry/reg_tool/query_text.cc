#include "query_text.h"

#include "commands.h"
#include "shown_text.h"
#include "value_text.h"

namespace reg_tool {
namespace {

constexpr char kColumnGap[] = "    ";

}  // namespace

std::string ShownValueName(const std::string &name) { return name.empty() ? "(Default)" : name; }

std::string ValueLine(const Value &value) {
  return kColumnGap + Shown(ShownValueName(value.name)) + kColumnGap + TypeName(value.type) +
         kColumnGap + Shown(FormatData(value.type, value.bytes)) + "\n";
}

std::string KeyLine(const std::string &full_name) { return Shown(full_name) + "\n"; }

std::string EndOfSearchLine(size_t matches) {
  return "Fim da pesquisa: " + std::to_string(matches) + " correspondência(s) encontrada(s).\n";
}

}  // namespace reg_tool
