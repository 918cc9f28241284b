// reg delete: one value, every value of the key, or the key with its subtree.
#include "confirm.h"
#include "keys.h"
#include "messages.h"
#include "operations.h"
#include "registry_change.h"
#include "server_change.h"
#include "value_text.h"

namespace reg_tool {
namespace {

int DeleteOneValue(const Command &command, const KeyName &key) {
  RecordedChange change(IsServerValue(key.subkey, command.value_name) ? DeletionRequest()
                                                                      : AddressRequest());
  return change.ExitStatus(change.Run([&] {
    UniqueKey opened;
    LONG result = OpenKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened);
    if (result == ERROR_SUCCESS) {
      result = RegQueryValueExA(opened.get(), command.value_name.c_str(), nullptr, nullptr,
                                nullptr, nullptr);
    }
    if (result != ERROR_SUCCESS) return result;
    if (!command.force && !Confirm("Excluir o valor " + ShownValueName(command.value_name) +
                                       " da chave " + key.full_name,
                                   "/f")) {
      return change.Decline();
    }
    return RegDeleteValueA(opened.get(), command.value_name.c_str());
  }));
}

int DeleteAllValues(const Command &command, const KeyName &key) {
  RecordedChange change(IsConfigKey(key.subkey) ? DeletionRequest() : AddressRequest());
  return change.ExitStatus(change.Run([&] {
    UniqueKey opened;
    std::vector<Value> values;
    LONG result = OpenKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_READ | KEY_SET_VALUE, &opened);
    if (result == ERROR_SUCCESS) result = ListValues(opened.get(), &values);
    if (result != ERROR_SUCCESS) return result;
    if (!command.force && !Confirm("Excluir todos os valores da chave " + key.full_name, "/f")) {
      return change.Decline();
    }
    // All of them or, should one fail, none.
    return winreg::ApplyAsOneChange([&] {
      LONG deleted = ERROR_SUCCESS;
      for (size_t i = 0; i < values.size() && deleted == ERROR_SUCCESS; ++i) {
        deleted = RegDeleteValueA(opened.get(), values[i].name.c_str());
        if (deleted == ERROR_FILE_NOT_FOUND) deleted = ERROR_SUCCESS;
      }
      return deleted;
    });
  }));
}

int DeleteKey(const Command &command, const KeyName &key) {
  if (key.subkey.empty()) return Fail("a raiz HKEY_LOCAL_MACHINE não pode ser excluída.");
  // The keys right under the root stand for Windows' hives, which stay.
  if (key.subkey.find('\\') == std::string::npos) {
    return Fail("as chaves logo abaixo de HKEY_LOCAL_MACHINE não podem ser excluídas.");
  }
  RecordedChange change(HoldsConfigKey(key.subkey) ? DeletionRequest() : AddressRequest());
  return change.ExitStatus(change.Run([&] {
    {
      // Opened first, so that a missing key or missing rights are told before any question.
      UniqueKey opened;
      const LONG result = OpenKey(HKEY_LOCAL_MACHINE, key.subkey, KEY_READ | DELETE, &opened);
      if (result != ERROR_SUCCESS) return result;
    }
    if (!command.force &&
        !Confirm("Excluir permanentemente a chave " + key.full_name + " e todas as suas subchaves",
                 "/f")) {
      return change.Decline();
    }
    return DeleteTree(HKEY_LOCAL_MACHINE, key.subkey);
  }));
}

}  // namespace

int RunDelete(const Command &command, const KeyName &key) {
  switch (command.values) {
    case ValueChoice::kNamed:
    case ValueChoice::kDefault:
      return DeleteOneValue(command, key);
    case ValueChoice::kAll:
      return DeleteAllValues(command, key);
    case ValueChoice::kNone:
      return DeleteKey(command, key);
  }
  return 1;
}

}  // namespace reg_tool
