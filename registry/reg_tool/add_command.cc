// reg add: creates the key, and stores a value in it when one is named.
#include "commands.h"
#include "confirm.h"
#include "key_access.h"
#include "messages.h"
#include "value_text.h"

namespace reg_tool {
namespace {

bool ValueExists(HKEY key, const std::string &name, LONG *result) {
  *result = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
  const bool exists = *result == ERROR_SUCCESS;
  if (*result == ERROR_FILE_NOT_FOUND) *result = ERROR_SUCCESS;
  return exists;
}

}  // namespace

int RunAdd(const Command &command, const KeyName &key) {
  UniqueKey opened;
  if (command.values == ValueChoice::kNone) {
    const LONG result = CreateKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_WRITE, &opened);
    return result == ERROR_SUCCESS ? Succeed() : FailWith(result, RegistryIntent::kChanging);
  }

  // The data is checked before anything is touched.
  const std::optional<DWORD> type = command.type ? TypeNamed(*command.type) : REG_SZ;
  if (!type) {
    return Fail("tipo desconhecido: " + *command.type +
                ". Use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD, REG_QWORD "
                "ou REG_NONE.");
  }
  const Parsed<std::string> bytes =
      EncodeData(*type, command.data, command.separator.value_or(kDefaultItemSeparator));
  if (!bytes) return Fail("dados inválidos: " + bytes.why() + ".");

  LONG result = CreateKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_WRITE | KEY_QUERY_VALUE, &opened);
  const bool exists =
      result == ERROR_SUCCESS && ValueExists(opened.get(), command.value_name, &result);
  if (result != ERROR_SUCCESS) return FailWith(result, RegistryIntent::kChanging);
  if (exists && !command.force &&
      !Confirm("O valor " + ShownValueName(command.value_name) + " já existe. Substituir", "/f")) {
    return 1;
  }
  // One command-line argument is far below the 4 GiB a DWORD counts.
  result = RegSetValueExA(opened.get(), command.value_name.c_str(), 0, *type,
                          reinterpret_cast<const BYTE *>(bytes->data()),
                          static_cast<DWORD>(bytes->size()));
  return result == ERROR_SUCCESS ? Succeed() : FailWith(result, RegistryIntent::kChanging);
}

}  // namespace reg_tool
