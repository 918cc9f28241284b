// Plays the calls one input describes on the real store and on the model,
// and aborts at the first difference between them.
#ifndef REGISTRY_FUZZ_CALL_PLAYER_H
#define REGISTRY_FUZZ_CALL_PLAYER_H

#include <string>

#include "call_source.h"
#include "calls.h"
#include "fuzz_input.h"
#include "registry_model.h"

namespace registry_fuzz {

class CallPlayer {
 public:
  // The store must be empty and no handle open.
  explicit CallPlayer(FuzzInput &input) : input_(input), calls_(input, model_) {}

  // Plays calls until the input runs out, closes every handle, then reads
  // the whole store back and empties the hives.
  void PlayAll();

 private:
  void PlayOne();
  HKEY PlayCreateKey(const CreateKeyCall &call);
  HKEY PlayOpenKey(const OpenKeyCall &call);
  void PlayCloseKey(HKEY key);
  void PlaySetValue(const SetValueCall &call);
  void PlayQueryValue(const QueryValueCall &call);
  void PlayDeleteValue(const DeleteValueCall &call);
  void PlayDeleteKey(const DeleteKeyCall &call);
  void PlayDeleteTree(const DeleteTreeCall &call);
  void PlayEnumKey(const EnumKeyCall &call);
  void PlayEnumValue(const EnumValueCall &call);

  // Checks the store at and below `key` against the model.
  void ReadBack(HKEY key);
  // The hives cannot be deleted, but emptied.
  void EmptyHives();
  void CloseEveryHandle();

  FuzzInput &input_;
  RegistryModel model_;
  CallSource calls_;
};

}  // namespace registry_fuzz

#endif
