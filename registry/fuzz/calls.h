// The registry calls the fuzzer makes, as plain data, and what each must hand back.
#ifndef REGISTRY_FUZZ_CALLS_H
#define REGISTRY_FUZZ_CALLS_H

#include <cstdint>
#include <optional>
#include <string>

#include "registry.h"

namespace registry_fuzz {

// A string argument; std::nullopt is a NULL pointer.
using Text = std::optional<std::string>;

// The span of FILETIME instants (100 ns since 1601) a change happened within.
struct Moment {
  uint64_t earliest = 0;
  uint64_t latest = 0;
};

// A buffer argument is its capacity, std::nullopt for a NULL pointer; a
// `*_given` flag says whether the pointer to that variable is passed at all.

struct CreateKeyCall {
  HKEY key = nullptr;
  Text path;
  DWORD reserved = 0;
  Text key_class;
  DWORD options = REG_OPTION_NON_VOLATILE;
  REGSAM desired = 0;
  bool result_given = true;
  bool disposition_given = true;
};

struct OpenKeyCall {
  HKEY key = nullptr;
  Text path;
  DWORD options = 0;
  REGSAM desired = 0;
  bool result_given = true;
};

struct SetValueCall {
  HKEY key = nullptr;
  Text name;
  DWORD type = REG_NONE;
  Text data;      // std::nullopt: lpData is NULL
  DWORD size = 0; // the data's size when there is data
};

struct QueryValueCall {
  HKEY key = nullptr;
  Text name;
  bool reserved_given = false;
  bool type_given = true;
  std::optional<DWORD> data_capacity;
  bool size_given = true;
};

struct DeleteValueCall {
  HKEY key = nullptr;
  Text name;
};

struct DeleteKeyCall {
  HKEY key = nullptr;
  Text path;
};

struct DeleteTreeCall {
  HKEY key = nullptr;
  Text path;
};

struct EnumKeyCall {
  HKEY key = nullptr;
  DWORD index = 0;
  std::optional<DWORD> name_capacity;
  bool name_length_given = true;
  bool reserved_given = false;
  std::optional<DWORD> class_capacity;
  bool class_length_given = false;
  bool time_given = false;
};

struct EnumValueCall {
  HKEY key = nullptr;
  DWORD index = 0;
  std::optional<DWORD> name_capacity;
  bool name_length_given = true;
  bool reserved_given = false;
  bool type_given = true;
  std::optional<DWORD> data_capacity;
  bool size_given = true;
};

enum class HandleOut {
  kNull,
  kNew,   // a handle no other open one has
  kSame,  // the predefined key passed in
};

// What a call must return and write through its out-parameters. An
// out-parameter without an expectation here must be left as it was.
struct Reply {
  LONG result = ERROR_SUCCESS;
  Text name;       // into the name buffer with a NUL after; its length into the length variable
  Text key_class;  // likewise, for the class
  std::optional<DWORD> type;
  std::optional<DWORD> size;
  Text data;  // into the data buffer
  std::optional<Moment> last_write;
  std::optional<DWORD> disposition;
  HandleOut handle = HandleOut::kNull;  // what phkResult receives
};

}  // namespace registry_fuzz

#endif
