// Names and paths of registry keys as the API takes them.
#ifndef REGISTRY_KEY_PATH_H
#define REGISTRY_KEY_PATH_H

#include <string>
#include <string_view>
#include <vector>

#include "registry.h"
#include "registry_limits.h"

namespace winreg {

constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
// How deep a tree of keys may grow below its root.
constexpr size_t kMaxKeyLevels = 512;

// Names compare without regard to case; this is the form they are compared in.
std::string FoldName(std::string_view name);

// Length as Windows counts it (UTF-16 code units) of a name held as UTF-8.
size_t NameLength(std::string_view name);

// Splits a path relative to an open key into its key names. NULL and ""
// name the key itself; runs of backslashes separate like one and a trailing
// one is ignored; a leading one is an error.
LONG SplitKeyPath(const char *path, std::vector<std::string> *names);

}  // namespace winreg

#endif
