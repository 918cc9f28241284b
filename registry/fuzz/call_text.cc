#include "call_text.h"

#include <cstdio>

namespace registry_fuzz {
namespace {

constexpr size_t kShownBytes = 48;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string Handle(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (key == nullptr) return "NULL";
  return Hex(reinterpret_cast<ULONG_PTR>(key));
}

std::string Str(const Text &text) { return text.has_value() ? Quote(*text) : "NULL"; }

std::string Pointer(bool given, const char *name) { return given ? std::string("&") + name : "NULL"; }

std::string Buffer(const std::optional<DWORD> &capacity) {
  return capacity.has_value() ? "buf[" + std::to_string(*capacity) + "]" : "NULL";
}

}  // namespace

std::string Quote(const std::string &bytes) {
  std::string quoted = "\"";
  for (size_t i = 0; i < bytes.size() && i < kShownBytes; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '"' || byte == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      quoted += escaped;
    }
  }
  quoted += '"';
  if (bytes.size() > kShownBytes) quoted += "... (" + std::to_string(bytes.size()) + " bytes)";
  return quoted;
}

std::string Describe(const CreateKeyCall &call) {
  return "RegCreateKeyExA(" + Handle(call.key) + ", " + Str(call.path) + ", " +
         std::to_string(call.reserved) + ", " + Str(call.key_class) + ", " + Hex(call.options) +
         ", " + Hex(call.desired) + ", NULL, " + Pointer(call.result_given, "key") + ", " +
         Pointer(call.disposition_given, "disposition") + ")";
}

std::string Describe(const OpenKeyCall &call) {
  return "RegOpenKeyExA(" + Handle(call.key) + ", " + Str(call.path) + ", " + Hex(call.options) +
         ", " + Hex(call.desired) + ", " + Pointer(call.result_given, "key") + ")";
}

std::string Describe(HKEY closed) { return "RegCloseKey(" + Handle(closed) + ")"; }

std::string Describe(const SetValueCall &call) {
  return "RegSetValueExA(" + Handle(call.key) + ", " + Str(call.name) + ", 0, " +
         std::to_string(call.type) + ", " + Str(call.data) + ", " + std::to_string(call.size) +
         ")";
}

std::string Describe(const QueryValueCall &call) {
  return "RegQueryValueExA(" + Handle(call.key) + ", " + Str(call.name) + ", " +
         Pointer(call.reserved_given, "reserved") + ", " + Pointer(call.type_given, "type") +
         ", " + Buffer(call.data_capacity) + ", " + Pointer(call.size_given, "size") + ")";
}

std::string Describe(const DeleteValueCall &call) {
  return "RegDeleteValueA(" + Handle(call.key) + ", " + Str(call.name) + ")";
}

std::string Describe(const DeleteKeyCall &call) {
  return "RegDeleteKeyA(" + Handle(call.key) + ", " + Str(call.path) + ")";
}

std::string Describe(const DeleteTreeCall &call) {
  return "RegDeleteTreeA(" + Handle(call.key) + ", " + Str(call.path) + ")";
}

std::string Describe(const EnumKeyCall &call) {
  return "RegEnumKeyExA(" + Handle(call.key) + ", " + std::to_string(call.index) + ", " +
         Buffer(call.name_capacity) + ", " + Pointer(call.name_length_given, "length") + ", " +
         Pointer(call.reserved_given, "reserved") + ", " + Buffer(call.class_capacity) + ", " +
         Pointer(call.class_length_given, "class_length") + ", " +
         Pointer(call.time_given, "time") + ")";
}

std::string Describe(const EnumValueCall &call) {
  return "RegEnumValueA(" + Handle(call.key) + ", " + std::to_string(call.index) + ", " +
         Buffer(call.name_capacity) + ", " + Pointer(call.name_length_given, "length") + ", " +
         Pointer(call.reserved_given, "reserved") + ", " + Pointer(call.type_given, "type") +
         ", " + Buffer(call.data_capacity) + ", " + Pointer(call.size_given, "size") + ")";
}

}  // namespace registry_fuzz
