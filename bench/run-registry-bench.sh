#!/usr/bin/env bash
# Registry speed, all in one run on one disk: the floor of a durable write,
# one create-set-close cycle inside a process, whole `reg add` and `kest_conf`
# processes, their peak memory and their fsyncs. Prints a Markdown table.
# Usage: bench/run-registry-bench.sh BUILD_DIR [RUNS]   (RUNS per process, 100 by default)
set -euo pipefail

build=$(realpath "${1:?usage: bench/run-registry-bench.sh BUILD_DIR [RUNS]}")
runs=${2:-100}
rounds=5
cycle=$build/bench/registry_cycle
floor=$build/bench/durable_write_floor
reg=$build/registry/reg_tool/reg
kest_conf=$build/seeder/kest_conf
for program in "$cycle" "$floor" "$reg" "$kest_conf"; do
  [ -x "$program" ] || { echo "missing $program: build $build first" >&2; exit 1; }
done
for tool in hyperfine strace /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

# The stores live in the build folder: on the project's disk, never on a tmpfs.
work=$(mktemp -d "$build/registry-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
existing=$work/existing
fresh=$work/fresh
installed=$work/installed  # the package's folder, as installed: no store in it yet
mkdir -p "$existing" "$installed"
add=("$reg" add 'HKLM\SOFTWARE\x' /v server /d host /f)
add_command="$reg add 'HKLM\SOFTWARE\x' /v server /d host /f"  # quoted: hyperfine -N reads \ as an escape
WINREG_DIR=$existing "${add[@]}" >/dev/null
WINREG_DIR=$existing "$kest_conf"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Whole processes are timed in rounds that alternate, so that load from
# elsewhere on the machine falls on all of them alike. Per round, hyperfine's
# median of each command (ms) goes to $work/<name>.ms; options, then commands
# each preceded by its name.
time_round() {
  local csv=$work/hyperfine.csv options=() names=() commands=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
  hyperfine -N --warmup 2 --runs "$((runs / rounds))" --export-csv "$csv" "${options[@]}" \
    "${commands[@]}" >/dev/null 2>&1
  for i in "${!names[@]}"; do
    awk -F, -v row=$((i + 2)) 'NR == row { printf "%.3f\n", $4 * 1000 }' "$csv" >>"$work/${names[$i]}.ms"
  done
}
process_ms() { printf "%.2f" "$(median <"$work/$1.ms")"; }

peak_kib() {  # median of 11 runs; WINREG_DIR and a reset command come from the caller
  local reset=$1
  shift
  for _ in $(seq 11); do
    eval "$reset"
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
  done | median
}

fsyncs() {  # fsync and fdatasync calls of one run
  local trace=$work/strace.txt
  strace -f -c -e trace=fsync,fdatasync -o "$trace" "$@" >/dev/null
  awk '$NF == "fsync" || $NF == "fdatasync" { n += $4 } END { print n + 0 }' "$trace"
}

# In-process medians in µs; the repetitions of the two interleave at random.
cycle_csv=$work/cycle.csv
WINREG_DIR=$existing "$cycle" --benchmark_repetitions=30 --benchmark_min_time=0.1 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_format=csv >"$cycle_csv" 2>/dev/null
in_process_us() { awk -F, -v name="\"$1/real_time_median\"" '$1 == name { printf "%.0f", $3 }' "$cycle_csv"; }
floor_us=$(in_process_us BM_DurableWriteFloor)
cycle_us=$(in_process_us BM_CreateSetClose)

for _ in $(seq "$rounds"); do
  WINREG_DIR=$existing time_round -- floor "$floor $existing" add "$add_command" \
    kest_existing "$kest_conf"
  WINREG_DIR=$fresh time_round --prepare "rm -rf $fresh" -- kest_fresh "$kest_conf"
  WINREG_DIR=$installed time_round --prepare "find $installed -mindepth 1 -delete" -- kest_installed "$kest_conf"
done
floor_ms=$(process_ms floor)
add_ms=$(process_ms add)
kest_existing_ms=$(process_ms kest_existing)
kest_fresh_ms=$(process_ms kest_fresh)
kest_installed_ms=$(process_ms kest_installed)

export WINREG_DIR=$existing
add_kib=$(peak_kib : "${add[@]}")
kest_existing_kib=$(peak_kib : "$kest_conf")
floor_fsyncs=$(fsyncs "$floor" "$existing")
add_fsyncs=$(fsyncs "${add[@]}")
kest_existing_fsyncs=$(fsyncs "$kest_conf")

export WINREG_DIR=$fresh
kest_fresh_kib=$(peak_kib 'rm -rf "$fresh"' "$kest_conf")
rm -rf "$fresh"
kest_fresh_fsyncs=$(fsyncs "$kest_conf")

export WINREG_DIR=$installed
kest_installed_kib=$(peak_kib 'rm -f "$installed"/*' "$kest_conf")
rm -f "$installed"/*
kest_installed_fsyncs=$(fsyncs "$kest_conf")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat <<TABLE
Disk: $(df --output=source,fstype "$work" | tail -1 | tr -s ' '); SQLite $(sqlite3 --version | cut -d' ' -f1); medians (whole processes: of $rounds rounds of $((runs / rounds)) runs).

| What | Time | × floor | Peak RSS | fsyncs |
|---|---|---|---|---|
| Floor, in a process: write 64 B, fsync, rename, fsync folder | ${floor_us} µs | 1 | | |
| RegCreateKeyExA + RegSetValueExA + RegCloseKey, existing store | ${cycle_us} µs | $(ratio "$cycle_us" "$floor_us") | | |
| Floor as a whole process (durable_write_floor, C, loads only libc) | ${floor_ms} ms | 1 | | ${floor_fsyncs} |
| \`reg add HKLM\\SOFTWARE\\x /v server /d host /f\`, whole process | ${add_ms} ms | $(ratio "$add_ms" "$floor_ms") | ${add_kib} KiB | ${add_fsyncs} |
| \`kest_conf\`, first run in the package's folder (creates the store, the key and the value) | ${kest_installed_ms} ms | $(ratio "$kest_installed_ms" "$floor_ms") | ${kest_installed_kib} KiB | ${kest_installed_fsyncs} |
| \`kest_conf\`, no folder either (creates it too) | ${kest_fresh_ms} ms | $(ratio "$kest_fresh_ms" "$floor_ms") | ${kest_fresh_kib} KiB | ${kest_fresh_fsyncs} |
| \`kest_conf\`, existing store and key (stores nothing) | ${kest_existing_ms} ms | $(ratio "$kest_existing_ms" "$floor_ms") | ${kest_existing_kib} KiB | ${kest_existing_fsyncs} |
TABLE
