#include "server_change.h"

#include <strings.h>

#include "config_key.h"
#include "messages.h"

namespace reg_tool {
namespace {

// ERROR_CANCELLED, Windows' word for a change the user declined.
constexpr LONG kDeclined = 1223;

// The path as the store reads it: a run of backslashes separates like one,
// a trailing one ends nothing.
std::string StorePath(const std::string &subkey) {
  std::string path;
  for (char c : subkey) {
    if (c != '\\' || (!path.empty() && path.back() != '\\')) path += c;
  }
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

bool IsConfigKey(const std::string &subkey) {
  return strcasecmp(StorePath(subkey).c_str(), kConfigKeyPath) == 0;
}

bool IsServerValue(const std::string &subkey, const std::string &name) {
  return IsConfigKey(subkey) && strcasecmp(name.c_str(), kServerValueName) == 0;
}

bool HoldsConfigKey(const std::string &subkey) {
  const std::string path = kConfigKeyPath;
  const std::string parent = StorePath(subkey);
  if (parent.empty() || parent.size() > path.size()) return false;
  return strncasecmp(parent.c_str(), path.c_str(), parent.size()) == 0 &&
         (parent.size() == path.size() || path[parent.size()] == '\\');
}

AddressRequest ImportRequest(const std::vector<KeyChange> &changes) {
  AddressRequest request;
  for (const KeyChange &change : changes) {
    if (change.remove && HoldsConfigKey(change.subkey)) request = DeletionRequest();
    if (change.remove || !IsConfigKey(change.subkey)) continue;
    for (const ValueChange &value : change.values) {
      if (!IsServerValue(change.subkey, value.name)) continue;
      request = value.remove ? DeletionRequest()
                             : AddressRequest{AddressRequest::Kind::kValue, value.type, value.bytes};
    }
  }
  return request;
}

LONG RecordedChange::Run(const std::function<LONG()> &steps) {
  return RecordedAddressChange("reg", request_, [&](AddressRequest *asked) {
    asked_ = asked;
    return steps();
  });
}

LONG RecordedChange::Decline() {
  if (asked_ != nullptr) *asked_ = AddressRequest();
  declined_ = true;
  return kDeclined;
}

int RecordedChange::ExitStatus(LONG result) const {
  if (declined_) return 1;
  return result == ERROR_SUCCESS ? Succeed() : FailWith(result, RegistryIntent::kChanging);
}

}  // namespace reg_tool
