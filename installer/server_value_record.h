// The address as the registry holds it before an installation changes it,
// kept as text (a deferred action's CustomActionData) and put back by the
// rollback should the installation fail after the store (Windows only).
#ifndef INSTALLER_SERVER_VALUE_RECORD_H
#define INSTALLER_SERVER_VALUE_RECORD_H

#include <string>

#include "registry.h"  // <windows.h>

// The state of the key and its `server` value: "absent:LEVELS" (no key; of
// its path, the first LEVELS keys from SOFTWARE down existed), "empty"
// (the key without `server`), or "value:TYPE:HEX" (its type and its bytes,
// in hexadecimal, as the registry holds them). Its result: the registry's.
LONG RecordServerValue(std::wstring &record);

// Puts back the state `record` describes: the value with its type and bytes,
// or no value, or no key (its values go with it, and the keys above it made
// since, while they hold nothing else). Its result: the
// registry's, or ERROR_INVALID_DATA for a record it cannot read.
LONG RestoreServerValue(const std::wstring &record);

#endif
