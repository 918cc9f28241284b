// What checking a whole store costs a write, three ways, on the store file
// WINREG_DIR names, warm (the writer's copy was just written): the sum of its
// bytes (what every write computes, twice), PRAGMA quick_check and
// integrity_check (run before the first change of a file no writer of ours
// made). Run on stores that make_store filled.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "file_sum.h"

namespace {

std::string StoreFile() {
  const char *folder = std::getenv("WINREG_DIR");
  return std::string(folder != nullptr ? folder : "") + "/HKEY_LOCAL_MACHINE.sqlite3";
}

void Check(benchmark::State &state, const char *pragma) {
  sqlite3 *db = nullptr;
  const std::string name = "file:" + StoreFile() + "?immutable=1";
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
  const int fd = open(StoreFile().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the store");
    return;
  }
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    winreg::FileSum sum;
    off_t offset = 0;
    for (ssize_t got; (got = pread(fd, buffer.data(), buffer.size(), offset)) > 0; offset += got) {
      sum.Add(buffer.data(), static_cast<size_t>(got));
    }
    benchmark::DoNotOptimize(sum.Value());
  }
  close(fd);
}

void QuickCheck(benchmark::State &state) { Check(state, "PRAGMA quick_check"); }
void IntegrityCheck(benchmark::State &state) { Check(state, "PRAGMA integrity_check"); }

}  // namespace

BENCHMARK(Sum)->Name("BM_Sum")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(QuickCheck)->Name("BM_QuickCheck")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(IntegrityCheck)->Name("BM_IntegrityCheck")->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
