#include "config_key.h"

#include <limits>

#include "registry_key.h"

LONG SetTextValue(HKEY key, const char *name, const std::string &text) {
  if (text.size() >= std::numeric_limits<DWORD>::max()) return ERROR_INVALID_PARAMETER;
  // c_str() ends in the NUL that the stored value carries.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

LONG WriteKDB(std::string text) {
  HKEY opened = nullptr;
  const LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kConfigKeyPath, 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened, nullptr);
  if (result != ERROR_SUCCESS) return result;
  const UniqueKey key(opened);
  return SetTextValue(key.get(), kServerValueName, text);
}
