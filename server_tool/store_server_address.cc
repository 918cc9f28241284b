#include "store_server_address.h"

#include "address_change_record.h"
#include "config_key.h"

LONG StoreServerAddress(const std::string &address) {
  return RecordedAddressChange("vdr", TextRequest(address),
                               [&](AddressRequest *) { return WriteKDB(address); });
}
