// Walking a key of 100,000 subkeys, and one of 100,000 values, by index on
// one handle, as `reg query` does. WINREG_DIR must name the store's folder;
// the keys are made there on the first run and kept for the next ones.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "registry.h"

namespace {

constexpr DWORD kEntries = 100000;
constexpr char kSubkeysKey[] = "SOFTWARE\\bench\\subkeys";
constexpr char kValuesKey[] = "SOFTWARE\\bench\\values";
constexpr DWORD kNameChars = 256;

const char *StoreFolder() {
  const char *folder = std::getenv("WINREG_DIR");
  return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

std::string EntryName(DWORD index) { return "entry-" + std::to_string(index); }

HKEY Open(const char *path) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  return key;
}

// Entries made in no particular order of their names, so that listing them sorts.
bool Fill(HKEY key, bool values) {
  for (DWORD i = 0; i < kEntries; ++i) {
    const std::string name = EntryName((i * 7919) % kEntries);
    HKEY subkey = nullptr;
    const LONG result =
        values ? RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE *>(name.c_str()),
                                static_cast<DWORD>(name.size() + 1))
               : RegCreateKeyExA(key, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ, nullptr, &subkey, nullptr);
    if (subkey != nullptr) RegCloseKey(subkey);
    if (result != ERROR_SUCCESS) return false;
  }
  return true;
}

LONG EntryAt(HKEY key, bool values, DWORD index) {
  char name[kNameChars];
  DWORD chars = kNameChars;
  BYTE data[kNameChars];
  DWORD size = sizeof data;
  return values ? RegEnumValueA(key, index, name, &chars, nullptr, nullptr, data, &size)
                : RegEnumKeyExA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
}

// The key holds kEntries entries when this returns true.
bool Prepare(HKEY key, bool values) {
  if (EntryAt(key, values, kEntries - 1) == ERROR_SUCCESS) return true;
  return Fill(key, values) && EntryAt(key, values, kEntries - 1) == ERROR_SUCCESS;
}

void Walk(benchmark::State &state, const char *path, bool values) {
  if (StoreFolder() == nullptr) return state.SkipWithError("WINREG_DIR is not set");
  const HKEY key = Open(path);
  if (key == nullptr || !Prepare(key, values)) return state.SkipWithError("no key to walk");
  for (auto _ : state) {
    DWORD index = 0;
    while (EntryAt(key, values, index) == ERROR_SUCCESS) ++index;
    if (index != kEntries) return state.SkipWithError("the walk did not see every entry");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
  RegCloseKey(key);
}

void BM_WalkSubkeys(benchmark::State &state) { Walk(state, kSubkeysKey, false); }
BENCHMARK(BM_WalkSubkeys)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WalkValues(benchmark::State &state) { Walk(state, kValuesKey, true); }
BENCHMARK(BM_WalkValues)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
