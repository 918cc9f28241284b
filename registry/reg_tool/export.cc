// reg export: the key and every key below it into a .reg file, written whole
// or not at all.
#include "confirm.h"
#include "export_reg_file.h"
#include "files.h"
#include "import_reg_lines.h"
#include "keys.h"
#include "messages.h"
#include "operations.h"

namespace reg_tool {
namespace {

LONG ReadTree(const KeyName &key, std::vector<KeySection> *sections) {
  UniqueKey opened;
  const LONG result = OpenKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_READ, &opened);
  if (result != ERROR_SUCCESS) return result;
  return VisitTree(opened.get(), key.full_name, [sections](HKEY each, const std::string &name) {
    KeySection section{name, {}};
    const LONG listed = ListValues(each, &section.values);
    sections->push_back(std::move(section));
    return listed;
  });
}

}  // namespace

int RunExport(const Command &command, const KeyName &key) {
  std::vector<KeySection> sections;
  const LONG result = ReadTree(key, &sections);
  if (result != ERROR_SUCCESS) return FailWith(result, RegistryIntent::kReading);
  const Parsed<std::string> bytes = RegFileBytes(sections);
  if (!bytes) return Fail(bytes.why() + ".");
  // What export writes, import reads back.
  if (bytes->size() > kMaxImportBytes) {
    return Fail("o arquivo .reg da chave " + key.full_name + " teria mais de " +
                std::to_string(kMaxImportBytes >> 20) +
                " MB, mais do que reg import lê; exporte as subchaves uma a uma; nada foi "
                "exportado.");
  }
  if (LineCount(*bytes) > kMaxImportLines) {
    return Fail("o arquivo .reg da chave " + key.full_name + " teria mais de " +
                std::to_string(kMaxImportLines) +
                " linhas, mais do que reg import lê; exporte as subchaves uma a uma; nada foi "
                "exportado.");
  }

  const Parsed<bool> exists = ExportTargetExists(command.file);
  if (!exists) return Fail(exists.why() + "; nada foi exportado.");
  if (*exists && !command.overwrite &&
      !Confirm("O arquivo " + command.file + " já existe. Substituir", "/y")) {
    return 1;
  }
  std::string unconfirmed;
  if (const std::optional<Failure> failure = SaveFile(command.file, *bytes, &unconfirmed)) {
    return Fail(failure->why + "; nada foi exportado.");
  }
  if (!unconfirmed.empty()) {
    Warn("o arquivo " + command.file +
         " foi gravado, mas o sistema não confirmou a gravação em disco (" + unconfirmed +
         "); ele pode se perder em uma queda de energia.");
  }
  return Succeed();
}

}  // namespace reg_tool
