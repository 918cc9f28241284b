// Reading one value, writing one and enumerating ten, in a store that
// make_store filled; run on stores of every size to compare. WINREG_DIR must
// name the store's folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "registry.h"

namespace {

constexpr char kKeyPath[] = "SOFTWARE\\x";

bool StoreNamed() {
  const char *folder = std::getenv("WINREG_DIR");
  return folder != nullptr && *folder != '\0';
}

LONG ReadOne() {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_QUERY_VALUE, &key);
  if (result != ERROR_SUCCESS) return result;
  char data[64];
  DWORD size = sizeof data;
  result = RegQueryValueExA(key, "server", nullptr, nullptr, reinterpret_cast<BYTE *>(data), &size);
  RegCloseKey(key);
  return result;
}

LONG WriteOne() {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_WRITE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  static const BYTE kHost[] = "host";
  result = RegSetValueExA(key, "server", 0, REG_BINARY, kHost, sizeof kHost - 1);
  RegCloseKey(key);
  return result;
}

LONG EnumerateTen() {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_QUERY_VALUE, &key);
  if (result != ERROR_SUCCESS) return result;
  for (DWORD index = 0; result == ERROR_SUCCESS; ++index) {
    char name[64];
    DWORD size = sizeof name;
    result = RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
  }
  RegCloseKey(key);
  return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
}

template <LONG (*Operation)()>
void Run(benchmark::State &state) {
  if (!StoreNamed()) return state.SkipWithError("WINREG_DIR is not set");
  if (Operation() != ERROR_SUCCESS) return state.SkipWithError("the store refused");
  for (auto _ : state) {
    if (Operation() != ERROR_SUCCESS) return state.SkipWithError("the store refused");
  }
}

BENCHMARK(Run<ReadOne>)->Name("BM_ReadOne")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<WriteOne>)->Name("BM_WriteOne")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Run<EnumerateTen>)->Name("BM_EnumerateTen")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
