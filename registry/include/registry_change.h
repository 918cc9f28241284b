// Several registry calls applied as one change (not on Windows).
#ifndef REGISTRY_REGISTRY_CHANGE_H
#define REGISTRY_REGISTRY_CHANGE_H

#include <functional>

#include "registry.h"

namespace winreg {

// Runs `change`; every registry call this thread makes inside it on
// HKEY_LOCAL_MACHINE's store joins one transaction, kept only when `change`
// returns ERROR_SUCCESS and otherwise undone whole. Calls of other threads
// wait until it ends. A call that fails inside undoes only itself. Returns
// what `change` returned, or why the change could not be begun or kept.
LONG ApplyAsOneChange(const std::function<LONG()> &change);

}  // namespace winreg

#endif
