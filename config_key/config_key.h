// The product's machine-wide configuration key and the one value we keep in it.
#ifndef CONFIG_KEY_CONFIG_KEY_H
#define CONFIG_KEY_CONFIG_KEY_H

#include <cstdio>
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

// Writes one line of UTF-8 text to `stream` (stdout or stderr) so that the user can read it.
void PrintLine(std::FILE *stream, const std::string &line);
void PrintErrorLine(const std::string &line);

// Gives a closed stdin, stdout or stderr a file of its own before anything else
// is opened, which would otherwise take its number and receive what is written
// there (the X connection, for one). Writing to a stdout that was closed fails.
void ReserveStandardStreams();

// Flushes and closes stdout: false when what was written there did not all get out
// (a full disk, a closed pipe), which a program must not report as success.
bool CloseStandardOutput();

#endif
