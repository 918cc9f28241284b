// reg add: stores a value, the unnamed one when none is named, creating the
// key and its parents; all of it as one change, so that a refused value
// leaves no key behind.
#include "add_data.h"
#include "confirm.h"
#include "keys.h"
#include "messages.h"
#include "operations.h"
#include "registry_change.h"
#include "value_text.h"

namespace reg_tool {
namespace {

// Whether the value is there already; a missing key simply has no value yet.
// The key is opened for writing, so that missing rights are told before any question.
LONG FindValue(const KeyName &key, const std::string &name, bool *exists) {
  UniqueKey opened;
  LONG result = OpenKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened);
  if (result == ERROR_SUCCESS)
    result = RegQueryValueExA(opened.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
  *exists = result == ERROR_SUCCESS;
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

LONG Store(const KeyName &key, const std::string &name, DWORD type, const std::string &bytes) {
  return winreg::ApplyAsOneChange([&] {
    UniqueKey opened;
    LONG result = CreateKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_SET_VALUE, &opened);
    // One command-line argument is far below the 4 GiB a DWORD counts.
    if (result == ERROR_SUCCESS) {
      result = RegSetValueExA(opened.get(), name.c_str(), 0, type,
                              reinterpret_cast<const BYTE *>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }
    return result;
  });
}

}  // namespace

int RunAdd(const Command &command, const KeyName &key) {
  if (key.subkey.empty()) {
    return Fail(
        "a raiz HKEY_LOCAL_MACHINE não guarda valores; dê uma subchave, como em "
        "HKLM\\SOFTWARE\\...");
  }
  // The data is checked before anything is touched.
  const std::optional<DWORD> type = command.type ? TypeNamed(*command.type) : REG_SZ;
  if (!type) {
    return Fail("tipo desconhecido: " + *command.type +
                ". Use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD, "
                "REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_QWORD ou REG_NONE.");
  }
  const Parsed<std::string> bytes =
      EncodeData(*type, command.data, command.separator.value_or(kDefaultItemSeparator));
  if (!bytes) return Fail("dados inválidos: " + bytes.why() + ".");

  // With /f there is nothing to ask, so nothing to look up first.
  bool exists = false;
  LONG result = command.force ? ERROR_SUCCESS : FindValue(key, command.value_name, &exists);
  if (result != ERROR_SUCCESS) return FailWith(result, RegistryIntent::kChanging);
  if (exists &&
      !Confirm("O valor " + ShownValueName(command.value_name) + " já existe. Substituir", "/f")) {
    return 1;
  }
  result = Store(key, command.value_name, *type, *bytes);
  return result == ERROR_SUCCESS ? Succeed() : FailWith(result, RegistryIntent::kChanging);
}

}  // namespace reg_tool
