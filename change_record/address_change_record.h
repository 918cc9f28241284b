// A record of every change of the server address where administrators look:
// the system log (syslog, facility authpriv) on Linux, the Application event
// log (source KEST) on Windows.
#ifndef CHANGE_RECORD_ADDRESS_CHANGE_RECORD_H
#define CHANGE_RECORD_ADDRESS_CHANGE_RECORD_H

#include <functional>
#include <string>

#include "registry.h"

// What a change asks of the value `server`: nothing (it does not reach it), a
// value of its own, or that it be gone.
struct AddressRequest {
  enum class Kind { kNothing, kValue, kDeletion };
  Kind kind = Kind::kNothing;
  DWORD type = REG_SZ;
  std::string bytes;  // as stored: a text with its NUL
};

AddressRequest TextRequest(const std::string &text);
AddressRequest DeletionRequest();

// Runs `change`, which asks `*request` of the address (and may say, through
// it, that it asked nothing after all), and records, under the program's
// name, who asked, the value before and after, and the outcome; a change
// refused, which left the address as it was, at a lower level. Returns what
// `change` returned: the record neither fails nor holds up the change.
LONG RecordedAddressChange(const char *program, AddressRequest request,
                           const std::function<LONG(AddressRequest *request)> &change);

// The same for a change that a program running as another account (an
// installation's action, as the system) makes for `asker`, who asked for it
// (a few words, UTF-8); empty: the program's own account.
LONG RecordedAddressChangeFor(const std::string &asker, const char *program,
                              AddressRequest request,
                              const std::function<LONG(AddressRequest *request)> &change);

#endif
