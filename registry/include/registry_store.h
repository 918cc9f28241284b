// Where the registry stand-in keeps HKEY_LOCAL_MACHINE (not on Windows).
#ifndef REGISTRY_REGISTRY_STORE_H
#define REGISTRY_REGISTRY_STORE_H

#include <string>

namespace winreg {

// The file that holds HKEY_LOCAL_MACHINE: in WINREG_DIR, or the machine-wide default.
std::string StoreFilePath();

}  // namespace winreg

#endif
