// libFuzzer's entry point: a scratch store and a fresh model for each input,
// so that an input plays alike alone and among others.
#include <cstddef>
#include <cstdint>

#include "call_player.h"
#include "fuzz_input.h"
#include "scratch_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const registry_fuzz::ScratchStore store;
  registry_fuzz::FuzzInput input(data, size);
  registry_fuzz::CallPlayer(input).PlayAll();
  return 0;
}
