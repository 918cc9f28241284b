// reg import: a .reg file read and checked whole, then applied.
#include "files.h"
#include "import_reg_file.h"
#include "keys.h"
#include "messages.h"
#include "operations.h"
#include "registry_change.h"
#include "server_change.h"

namespace reg_tool {
namespace {

LONG IgnoringMissing(LONG result) {
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

LONG ApplyValue(HKEY key, const ValueChange &value) {
  if (value.remove) return IgnoringMissing(RegDeleteValueA(key, value.name.c_str()));
  // The file reader refuses data past the store's bound.
  return RegSetValueExA(key, value.name.c_str(), 0, value.type,
                        reinterpret_cast<const BYTE *>(value.bytes.data()),
                        static_cast<DWORD>(value.bytes.size()));
}

LONG ApplyKey(const KeyChange &change) {
  if (change.remove) return IgnoringMissing(DeleteTree(HKEY_LOCAL_MACHINE, change.subkey));
  UniqueKey key;
  LONG result = CreateKey(HKEY_LOCAL_MACHINE, change.subkey, KEY_WRITE, &key);
  for (size_t i = 0; i < change.values.size() && result == ERROR_SUCCESS; ++i) {
    result = ApplyValue(key.get(), change.values[i]);
  }
  return result;
}

// Every change of the file, in its order, as one change of the store: kept
// whole, or undone whole when one of them fails.
LONG ApplyRegFile(const std::vector<KeyChange> &changes) {
  return winreg::ApplyAsOneChange([&changes] {
    LONG result = ERROR_SUCCESS;
    for (size_t i = 0; i < changes.size() && result == ERROR_SUCCESS; ++i)
      result = ApplyKey(changes[i]);
    return result;
  });
}

}  // namespace

int RunImport(const Command &command) {
  const Parsed<std::string> bytes = ReadRegularFile(command.file, kMaxImportBytes);
  if (!bytes) return Fail(bytes.why() + "; nada foi alterado.");
  const Parsed<std::vector<KeyChange>> changes = ReadRegFile(*bytes);
  if (!changes) {
    return Fail("o arquivo " + command.file + " não pode ser importado: " + changes.why() +
                ". Nada foi alterado.");
  }
  RecordedChange change(ImportRequest(*changes));
  return change.ExitStatus(change.Run([&] { return ApplyRegFile(*changes); }));
}

}  // namespace reg_tool
