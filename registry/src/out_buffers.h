// Names and data handed out into the caller's buffers, the way the
// enumeration and query calls do on Windows.
#ifndef REGISTRY_OUT_BUFFERS_H
#define REGISTRY_OUT_BUFFERS_H

#include <string>

#include "key_tree.h"
#include "registry.h"

namespace winreg {

// Whether `name` and its NUL fit into `capacity` characters.
bool NameFits(const std::string &name, DWORD capacity);

// Copies a name and its NUL into a buffer of `*capacity` characters and
// leaves its length there; ERROR_MORE_DATA, nothing written, when it does not fit.
LONG CopyName(const std::string &name, LPSTR buffer, LPDWORD capacity);

// The type into `*type` and the data into `data`, a buffer of `*size` bytes,
// each when given; `*size` becomes the data's size. ERROR_MORE_DATA, no data
// written, when the buffer is short.
LONG CopyData(const ValueInfo &value, LPDWORD type, LPBYTE data, LPDWORD size);

}  // namespace winreg

#endif
