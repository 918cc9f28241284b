#include "out_buffers.h"

#include <cstring>

namespace winreg {
namespace {

// A string stored without its NUL: Windows adds one after the data when the
// buffer has room, uncounted in the size it tells.
bool LacksNul(const ValueInfo &value) {
  const bool text =
      value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
  return text && !value.data.empty() && value.data.back() != '\0';
}

}  // namespace

bool NameFits(const std::string &name, DWORD capacity) { return name.size() < capacity; }

LONG CopyName(const std::string &name, LPSTR buffer, LPDWORD capacity) {
  if (!NameFits(name, *capacity)) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *capacity = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

LONG CopyData(const ValueInfo &value, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (type != nullptr) *type = value.type;
  if (size == nullptr) return ERROR_SUCCESS;
  const auto needed = static_cast<DWORD>(value.data.size());
  if (data != nullptr) {
    if (needed > *size) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed != 0) std::memcpy(data, value.data.data(), needed);
    if (needed < *size && LacksNul(value)) data[needed] = '\0';
  }
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace winreg
