#include "server_address.h"

bool IsBlankAddress(const std::string &address) {
  return address.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}
