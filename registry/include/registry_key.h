// One owner for an open registry key: closed when the owner goes.
#ifndef REGISTRY_REGISTRY_KEY_H
#define REGISTRY_REGISTRY_KEY_H

#include <memory>
#include <type_traits>

#include "registry.h"

struct RegistryKeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};

using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

#endif
