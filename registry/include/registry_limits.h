// What the stand-in's store takes, one bound for the API and for reg, which
// can therefore import again every value it exports.
#ifndef REGISTRY_LIMITS_H
#define REGISTRY_LIMITS_H

#include "registry.h"

namespace winreg {

// The largest value's data, in bytes; more is ERROR_FILE_TOO_LARGE. A .reg
// file of one such value, in the form export writes least compactly (text
// as hex of its UTF-16, 12.8 file bytes per byte of data), stays below the
// 256 MB that reg import reads.
constexpr DWORD kMaxValueBytes = 16u << 20;

}  // namespace winreg

#endif
