#include "administrator_request.h"

// vdr.exe asks for the administrator when it starts, as its manifest says.
bool AskAdministratorToStore(const std::string &,
                             std::function<void(const AdministratorAnswer &)>) {
  return false;
}
