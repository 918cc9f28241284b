#include "as_one_change.h"

#ifdef _WIN32
LONG AsOneChange(const std::function<LONG()> &change) { return change(); }
#else
#include "registry_change.h"

LONG AsOneChange(const std::function<LONG()> &change) { return winreg::ApplyAsOneChange(change); }
#endif
