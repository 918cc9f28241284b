#include "address_change_record.h"

#include "config_key.h"
#include "record_text.h"
#include "registry_key.h"
#include "registry_messages.h"

AddressRequest TextRequest(const std::string &text) {
  return {AddressRequest::Kind::kValue, REG_SZ, text + '\0'};
}

AddressRequest DeletionRequest() { return {AddressRequest::Kind::kDeletion, REG_NONE, ""}; }

namespace {

AddressBefore ReadAddress() {
  AddressBefore before;
  HKEY opened = nullptr;
  before.read = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigKeyPath, 0, KEY_QUERY_VALUE, &opened);
  if (before.read != ERROR_SUCCESS) return before;
  const UniqueKey key(opened);
  DWORD size = 0;
  before.read = RegQueryValueExA(key.get(), kServerValueName, nullptr, &before.type, nullptr, &size);
  // The value may grow between the two calls: then ask again with its new size.
  while (before.read == ERROR_SUCCESS || before.read == ERROR_MORE_DATA) {
    before.bytes.resize(size);
    before.read = RegQueryValueExA(key.get(), kServerValueName, nullptr, &before.type,
                                   reinterpret_cast<BYTE *>(before.bytes.data()), &size);
    if (before.read == ERROR_SUCCESS) {
      before.bytes.resize(size);
      break;
    }
  }
  return before;
}

}  // namespace

LONG RecordedAddressChange(const char *program, AddressRequest request,
                           const std::function<LONG(AddressRequest *request)> &change) {
  return RecordedAddressChangeFor("", program, std::move(request), change);
}

LONG RecordedAddressChangeFor(const std::string &asker, const char *program,
                              AddressRequest request,
                              const std::function<LONG(AddressRequest *request)> &change) {
  if (request.kind == AddressRequest::Kind::kNothing) return change(&request);
  const AddressBefore before = ReadAddress();
  ChangeOutcome outcome;
  outcome.result = change(&request);
  if (request.kind == AddressRequest::Kind::kNothing) return outcome.result;
  // The store's words for what its latest call did, before any other call.
  if (outcome.result == ERROR_SUCCESS) {
    outcome.warning = RegistryChangeWarning();
  } else {
    outcome.reason = RegistryFailureReason(outcome.result, RegistryIntent::kChanging);
  }
  SendRecord(program, ComposeRecord(program, asker.empty() ? AskingUser() : asker, before,
                                      request, outcome));
  return outcome.result;
}
