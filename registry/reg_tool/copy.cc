// reg copy: the values of one key, and with /s every key below it, into
// another key, as one change: all of it is copied, or, should anything fail
// or the program be stopped midway, none of it.
#include <strings.h>

#include <algorithm>

#include "confirm.h"
#include "keys.h"
#include "messages.h"
#include "operations.h"
#include "registry_change.h"
#include "server_change.h"

namespace reg_tool {
namespace {

// A key of the copied tree: its path below the source ("" for the source
// itself) and its values.
struct CopiedKey {
  std::string below;
  std::vector<Value> values;
};

std::string Joined(const std::string &parent, const std::string &below) {
  return below.empty() ? parent : parent + "\\" + below;
}

// The whole source is read before anything is written, so that a
// destination inside the source is not copied into itself.
LONG ReadSource(const Command &command, const KeyName &source, std::vector<CopiedKey> *keys) {
  UniqueKey opened;
  LONG result = OpenKey(HKEY_LOCAL_MACHINE, source.subkey, KEY_READ, &opened);
  if (result != ERROR_SUCCESS) return result;
  const auto read = [&](HKEY each, const std::string &full_name) {
    CopiedKey key{full_name.substr(std::min(full_name.size(), source.full_name.size() + 1)), {}};
    const LONG listed = ListValues(each, &key.values);
    keys->push_back(std::move(key));
    return listed;
  };
  return command.recursive ? VisitTree(opened.get(), source.full_name, read)
                           : read(opened.get(), source.full_name);
}

// Whether copying would replace a value the destination already has; its
// keys are opened for writing, so that missing rights are told before any question.
LONG ReplacesAValue(const KeyName &destination, const std::vector<CopiedKey> &keys,
                    bool *replaces) {
  *replaces = false;
  for (const CopiedKey &key : keys) {
    UniqueKey opened;
    LONG result = OpenKey(HKEY_LOCAL_MACHINE, Joined(destination.subkey, key.below),
                          KEY_QUERY_VALUE | KEY_SET_VALUE, &opened);
    if (result == ERROR_FILE_NOT_FOUND) continue;
    if (result != ERROR_SUCCESS) return result;
    for (const Value &value : key.values) {
      result =
          RegQueryValueExA(opened.get(), value.name.c_str(), nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_SUCCESS) {
        *replaces = true;
        return ERROR_SUCCESS;
      }
      if (result != ERROR_FILE_NOT_FOUND) return result;
    }
  }
  return ERROR_SUCCESS;
}

LONG WriteCopy(const KeyName &destination, const std::vector<CopiedKey> &keys) {
  return winreg::ApplyAsOneChange([&] {
    LONG result = ERROR_SUCCESS;
    for (size_t k = 0; k < keys.size() && result == ERROR_SUCCESS; ++k) {
      UniqueKey created;
      result = CreateKey(HKEY_LOCAL_MACHINE, Joined(destination.subkey, keys[k].below),
                         KEY_SET_VALUE, &created);
      for (size_t v = 0; v < keys[k].values.size() && result == ERROR_SUCCESS; ++v) {
        const Value &value = keys[k].values[v];
        // The value was read from the registry, so its size fits a DWORD.
        result = RegSetValueExA(created.get(), value.name.c_str(), 0, value.type,
                                reinterpret_cast<const BYTE *>(value.bytes.data()),
                                static_cast<DWORD>(value.bytes.size()));
      }
    }
    return result;
  });
}

// What copying `keys` asks of the server address: the copied value that
// lands on it, if one does.
AddressRequest CopyRequest(const KeyName &destination, const std::vector<CopiedKey> &keys) {
  AddressRequest request;
  for (const CopiedKey &key : keys) {
    for (const Value &value : key.values) {
      if (IsServerValue(Joined(destination.subkey, key.below), value.name)) {
        request = {AddressRequest::Kind::kValue, value.type, value.bytes};
      }
    }
  }
  return request;
}

}  // namespace

int RunCopy(const Command &command, const KeyName &source, const KeyName &destination) {
  if (destination.subkey.empty()) {
    return Fail(
        "a raiz HKEY_LOCAL_MACHINE não pode ser o destino; dê uma subchave, como em "
        "HKLM\\SOFTWARE\\...");
  }
  // Names compare without regard to ASCII case, as the registry compares them.
  if (strcasecmp(source.subkey.c_str(), destination.subkey.c_str()) == 0) {
    return Fail("a origem e o destino são a mesma chave, " + source.full_name + ".");
  }
  std::vector<CopiedKey> keys;
  LONG result = ReadSource(command, source, &keys);
  if (result != ERROR_SUCCESS) return FailWith(result, RegistryIntent::kReading);
  bool replaces = false;
  result = ReplacesAValue(destination, keys, &replaces);
  if (result != ERROR_SUCCESS) return FailWith(result, RegistryIntent::kReading);
  RecordedChange change(CopyRequest(destination, keys));
  return change.ExitStatus(change.Run([&] {
    if (replaces && !command.force &&
        !Confirm("A chave " + destination.full_name +
                     " já tem valores com os nomes dos copiados. Substituí-los",
                 "/f")) {
      return change.Decline();
    }
    return WriteCopy(destination, keys);
  }));
}

}  // namespace reg_tool
