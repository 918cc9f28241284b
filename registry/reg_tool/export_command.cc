// reg export: the key and every key below it into a .reg file, written whole
// or not at all.
#include "commands.h"
#include "confirm.h"
#include "file_io.h"
#include "key_access.h"
#include "key_walk.h"
#include "messages.h"
#include "reg_file_write.h"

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

  const PathKind existing = KindOf(command.file);
  if (existing == PathKind::kFolder) {
    return Fail(command.file + " é uma pasta; dê o nome de um arquivo. Nada foi exportado.");
  }
  if (existing == PathKind::kFile && !command.overwrite &&
      !Confirm("O arquivo " + command.file + " já existe. Substituir", "/y")) {
    return 1;
  }
  if (const std::optional<Failure> failure = SaveFile(command.file, *bytes)) {
    return Fail(failure->why + "; nada foi exportado.");
  }
  return Succeed();
}

}  // namespace reg_tool
