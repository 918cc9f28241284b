// One stored value through the registry API on an existing store, beside the
// floor of a durable write on the same disk. WINREG_DIR must name the store's
// folder: the machine's own store is never the one measured.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "durable_write.h"
#include "registry.h"

namespace {

constexpr char kKeyPath[] = "SOFTWARE\\x";
constexpr char kValueName[] = "server";
constexpr char kValue[] = "host";

LONG CreateSetClose() {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_WRITE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExA(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(kValue),
                          sizeof kValue);
  const LONG closed = RegCloseKey(key);
  return result != ERROR_SUCCESS ? result : closed;
}

const char *StoreFolder() {
  const char *folder = std::getenv("WINREG_DIR");
  return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

void BM_DurableWriteFloor(benchmark::State &state) {
  const char *folder = StoreFolder();
  if (folder == nullptr) return state.SkipWithError("WINREG_DIR is not set");
  for (auto _ : state) {
    if (DurableWrite(folder) != 0) return state.SkipWithError(std::strerror(errno));
  }
}
BENCHMARK(BM_DurableWriteFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CreateSetClose(benchmark::State &state) {
  if (StoreFolder() == nullptr) return state.SkipWithError("WINREG_DIR is not set");
  // The store and the key exist before the clock starts.
  if (CreateSetClose() != ERROR_SUCCESS) return state.SkipWithError("the store refused a value");
  for (auto _ : state) {
    if (CreateSetClose() != ERROR_SUCCESS) return state.SkipWithError("the store refused a value");
  }
}
BENCHMARK(BM_CreateSetClose)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
