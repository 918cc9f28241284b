// Draws each call's arguments from the fuzzer's input: names that collide in
// case, paths with stray backslashes, names around the length limits, any
// data, buffers that fit exactly or miss by one, and every kind of handle.
#ifndef REGISTRY_FUZZ_CALL_SOURCE_H
#define REGISTRY_FUZZ_CALL_SOURCE_H

#include <cstddef>
#include <optional>
#include <string>

#include "calls.h"
#include "fuzz_input.h"
#include "registry_model.h"

namespace registry_fuzz {

class CallSource {
 public:
  // The model tells which handles exist and what sizes would fit.
  CallSource(FuzzInput &input, const RegistryModel &model) : input_(input), model_(model) {}

  CreateKeyCall CreateKey();
  OpenKeyCall OpenKey();
  HKEY CloseKey() { return Handle(); }
  SetValueCall SetValue();
  QueryValueCall QueryValue();
  DeleteValueCall DeleteValue();
  DeleteKeyCall DeleteKey();
  DeleteTreeCall DeleteTree();
  EnumKeyCall EnumKey();
  EnumValueCall EnumValue();

 private:
  bool OneIn(unsigned chances) { return input_.Byte() % chances == 0; }
  HKEY Handle();
  HKEY MadeUpHandle();
  std::string Name(size_t limit);
  std::string LongName(size_t limit);
  Text KeyPath();
  Text ValueName();
  REGSAM Rights();
  DWORD Options();
  DWORD Type();
  void Data(SetValueCall *call);
  DWORD Index(size_t count);
  // A buffer for `fits` bytes, one short of it, far bigger, none at all...
  std::optional<DWORD> Capacity(size_t fits);

  FuzzInput &input_;
  const RegistryModel &model_;
  int big_values_ = 0;
};

}  // namespace registry_fuzz

#endif
