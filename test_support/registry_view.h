// Stores and reads keys back through the registry API, for setting up and
// comparing what a test stored.
#ifndef TEST_SUPPORT_REGISTRY_VIEW_H
#define TEST_SUPPORT_REGISTRY_VIEW_H

#include <optional>
#include <string>

#include "registry.h"

namespace test_support {

struct StoredValue {
  DWORD type = REG_NONE;
  std::string bytes;
  bool operator==(const StoredValue &other) const {
    return type == other.type && bytes == other.bytes;
  }
};

// Bytes as lower-case hex digits, for messages and comparisons.
std::string Hex(const std::string &bytes);

// The value `name` of HKEY_LOCAL_MACHINE\path, or nothing when key or value is missing.
std::optional<StoredValue> ReadValue(const std::string &path, const char *name);

bool KeyExists(const std::string &path);

// Stores `bytes` as the value `name` of HKEY_LOCAL_MACHINE\path, creating the key
// and its parents; the registry's result code.
LONG StoreValue(const std::string &path, const char *name, DWORD type, const std::string &bytes);

// Creates HKEY_LOCAL_MACHINE\path and its parents; the registry's result code.
LONG StoreKey(const std::string &path);

// Every value (type and bytes) and subkey below HKEY_LOCAL_MACHINE\path, as text;
// "" when the key is missing.
std::string DumpKey(const std::string &path);

}  // namespace test_support

#endif
