// What checking a whole store costs a write, three ways, on the store file
// WINREG_DIR names, warm (the writer's copy was just written): the sum of its
// bytes (what every write computes, twice), PRAGMA quick_check and
// integrity_check (run before the first change of a file no writer of ours
// made). Run on stores that make_store filled.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>

#include <cstdint>
#include <string>

#include "registry_store.h"
#include "store_files.h"

namespace {

void Check(benchmark::State &state, const char *pragma) {
  sqlite3 *db = nullptr;
  const std::string name = "file:" + winreg::StoreFilePath() + "?immutable=1";
  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
      SQLITE_OK) {
    state.SkipWithError("cannot open the store");
    sqlite3_close(db);
    return;
  }
  for (auto _ : state) {
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr);
    const bool ok = sqlite3_step(statement) == SQLITE_ROW &&
                    std::string(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))) == "ok";
    sqlite3_finalize(statement);
    if (!ok) state.SkipWithError("the store is not sound");
  }
  sqlite3_close(db);
}

// The writer reads the copy back whole for the sum; the copy sums as it goes.
void Sum(benchmark::State &state) {
  const std::string path = winreg::StoreFilePath();
  const winreg::Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) {
    state.SkipWithError("cannot open the store");
    return;
  }
  for (auto _ : state) {
    uint64_t sum = 0;
    if (winreg::SumContents(fd.get(), path, &sum) != ERROR_SUCCESS) {
      state.SkipWithError("cannot read the store");
    }
    benchmark::DoNotOptimize(sum);
  }
}

void QuickCheck(benchmark::State &state) { Check(state, "PRAGMA quick_check"); }
void IntegrityCheck(benchmark::State &state) { Check(state, "PRAGMA integrity_check"); }

}  // namespace

BENCHMARK(Sum)->Name("BM_Sum")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(QuickCheck)->Name("BM_QuickCheck")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(IntegrityCheck)->Name("BM_IntegrityCheck")->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
