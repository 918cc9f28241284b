// Calls written out the way a C caller would read them, for failure reports
// and traces.
#ifndef REGISTRY_FUZZ_CALL_TEXT_H
#define REGISTRY_FUZZ_CALL_TEXT_H

#include <string>

#include "calls.h"

namespace registry_fuzz {

// A C string literal of `bytes`, shortened when long.
std::string Quote(const std::string &bytes);

std::string Describe(const CreateKeyCall &call);
std::string Describe(const OpenKeyCall &call);
std::string Describe(HKEY closed);
std::string Describe(const SetValueCall &call);
std::string Describe(const QueryValueCall &call);
std::string Describe(const DeleteValueCall &call);
std::string Describe(const DeleteKeyCall &call);
std::string Describe(const DeleteTreeCall &call);
std::string Describe(const EnumKeyCall &call);
std::string Describe(const EnumValueCall &call);

}  // namespace registry_fuzz

#endif
