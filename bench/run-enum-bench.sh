#!/usr/bin/env bash
# Enumeration speed: walking 100,000 subkeys and 100,000 values by index on
# one handle, in a process and as a whole `reg query`. Prints a Markdown table.
# Usage: bench/run-enum-bench.sh BUILD_DIR
#
# Walking only reads, so the store lives in memory (/dev/shm): made on the
# project's disk, its 200,000 entries would take 200,000 durable writes.
set -euo pipefail

build=$(realpath "${1:?usage: bench/run-enum-bench.sh BUILD_DIR}")
walk=$build/bench/registry_enum
reg=$build/registry/reg_tool/reg
for program in "$walk" "$reg"; do
  [ -x "$program" ] || { echo "missing $program: build $build first" >&2; exit 1; }
done
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

export WINREG_DIR
WINREG_DIR=$(mktemp -d /dev/shm/registry-enum.XXXXXX)
trap 'rm -rf "$WINREG_DIR"' EXIT
work=$WINREG_DIR/results
mkdir -p "$work"

# The first run makes the keys; its timing is not kept.
"$walk" --benchmark_min_time=0.01 >/dev/null 2>&1
"$walk" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv >"$work/walk.csv" 2>/dev/null
walk_ms() { awk -F, -v name="\"$1/real_time_median\"" '$1 == name { printf "%.0f", $3 }' "$work/walk.csv"; }

query_ms() {  # key: median of a whole `reg query` in ms
  hyperfine -N --warmup 1 --runs 5 --export-csv "$work/query.csv" --output=null \
    "$reg query 'HKLM\\SOFTWARE\\bench\\$1'" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.0f", $4 * 1000 }' "$work/query.csv"
}
peak_kib() { /usr/bin/time -f %M "$reg" query "HKLM\\SOFTWARE\\bench\\$1" 2>&1 >/dev/null | tail -1; }

cat <<TABLE
SQLite $(sqlite3 --version | cut -d' ' -f1); store in /dev/shm; medians.

| What | 100,000 subkeys | 100,000 values |
|---|---|---|
| RegEnumKeyExA / RegEnumValueA from index 0 to the end, one handle | $(walk_ms BM_WalkSubkeys) ms | $(walk_ms BM_WalkValues) ms |
| \`reg query\` of the key, whole process | $(query_ms subkeys) ms | $(query_ms values) ms |
| \`reg query\`, peak RSS | $(peak_kib subkeys) KiB | $(peak_kib values) KiB |
TABLE
