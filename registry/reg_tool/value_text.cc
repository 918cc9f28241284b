#include "value_text.h"

#include <cinttypes>
#include <cstdio>

#include "text.h"

namespace reg_tool {
namespace {

struct TypeNameEntry {
  DWORD type;
  const char *name;
};

constexpr TypeNameEntry kTypeNames[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_RESOURCE_LIST, "REG_RESOURCE_LIST"},
    {REG_FULL_RESOURCE_DESCRIPTOR, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {REG_RESOURCE_REQUIREMENTS_LIST, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {REG_QWORD, "REG_QWORD"},
};

// Text ends at its first NUL, as a C string does.
std::string Text(const std::string &bytes) { return bytes.substr(0, bytes.find('\0')); }

// Items separated by NULs, the list ended by an empty one; shown joined by \0.
std::string MultiText(const std::string &bytes) {
  std::string shown;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\0', start);
    const std::string item = bytes.substr(start, end - start);
    if (item.empty()) break;
    if (!shown.empty()) shown += "\\0";
    shown += item;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return shown;
}

std::string Hex(const std::string &bytes) {
  std::string hex;
  for (unsigned char byte : bytes) AppendHexByte(byte, HexLetters::kCapital, &hex);
  return hex;
}

uint64_t LittleEndian(const std::string &bytes) {
  uint64_t number = 0;
  for (size_t i = bytes.size(); i-- > 0;)
    number = number << 8 | static_cast<unsigned char>(bytes[i]);
  return number;
}

std::string Number(const char *format, uint64_t number) {
  char text[32];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

}  // namespace

std::string ShownValueName(const std::string &name) { return name.empty() ? "(Padrão)" : name; }

std::string TypeName(DWORD type) {
  for (const TypeNameEntry &entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return Number("0x%" PRIx64, type);
}

// A number whose size does not match its type is shown as its bytes.
// REG_DWORD_BIG_ENDIAN is read as reg.exe writes it: little-endian, like
// REG_DWORD.
std::string FormatData(DWORD type, const std::string &bytes) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return Text(bytes);
    case REG_MULTI_SZ:
      return MultiText(bytes);
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      return bytes.size() == 4 ? Number("0x%" PRIx64, LittleEndian(bytes)) : Hex(bytes);
    case REG_QWORD:
      return bytes.size() == 8 ? Number("0x%" PRIx64, LittleEndian(bytes)) : Hex(bytes);
    default:
      return Hex(bytes);
  }
}

}  // namespace reg_tool
