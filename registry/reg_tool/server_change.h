// reg's changes that reach the server address, which the system log records.
#ifndef REG_TOOL_SERVER_CHANGE_H
#define REG_TOOL_SERVER_CHANGE_H

#include <functional>
#include <string>
#include <vector>

#include "address_change_record.h"
#include "import_reg_file.h"

namespace reg_tool {

// Whether the value `name` of `subkey` is the server address; whether
// `subkey` is its key; whether deleting `subkey` with its tree deletes it.
// Names compare without regard to ASCII case, as the registry compares them.
bool IsServerValue(const std::string &subkey, const std::string &name);
bool IsConfigKey(const std::string &subkey);
bool HoldsConfigKey(const std::string &subkey);

// What importing `changes`, in the file's order, asks of the address.
AddressRequest ImportRequest(const std::vector<KeyChange> &changes);

// One command's change, from its first look at the store to its last write,
// recorded when it reaches the server address.
class RecordedChange {
 public:
  explicit RecordedChange(AddressRequest request) : request_(std::move(request)) {}

  // Runs `steps`, which return the registry's result.
  LONG Run(const std::function<LONG()> &steps);
  // From the steps: a question answered no, which asks nothing of the address.
  LONG Decline();
  // The command's exit status for `result`, after its success line or its
  // failure's reason; 1, with nothing more to say, when declined.
  int ExitStatus(LONG result) const;

 private:
  AddressRequest request_;
  AddressRequest *asked_ = nullptr;
  bool declined_ = false;
};

}  // namespace reg_tool

#endif
