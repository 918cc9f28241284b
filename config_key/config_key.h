// The product's machine-wide configuration key and the one value we keep in it.
#ifndef CONFIG_KEY_CONFIG_KEY_H
#define CONFIG_KEY_CONFIG_KEY_H

#include <string>

#include "registry.h"

// Path below HKEY_LOCAL_MACHINE, whole and as the prefix and version it is made of.
inline constexpr char kConfigKeyPath[] = "SOFTWARE\\vandrel\\kest\\1.0.0";
inline constexpr char kConfigKeyPrefix[] = "SOFTWARE\\vandrel\\kest\\";
inline constexpr char kConfigKeyVersion[] = "1.0.0";

inline constexpr char kServerValueName[] = "server";

// Stores `text` as a REG_SZ value: its bytes as they are, plus one NUL.
LONG SetTextValue(HKEY key, const char *name, const std::string &text);

// Stores `text` as the value `server`, creating the key when needed.
// Returns the registry's result code; never throws.
LONG WriteKDB(std::string text);

#endif
