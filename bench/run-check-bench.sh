#!/usr/bin/env bash
# What checking the copy costs each write, by store size: the sum of its bytes
# (every write reads the new version back for it), beside quick_check and
# integrity_check (this one before the first change of a file no writer of
# ours made) and beside writing one value in a process. Prints a Markdown
# table.
# Usage: bench/run-check-bench.sh BUILD_DIR
set -euo pipefail

build=$(realpath "${1:?usage: bench/run-check-bench.sh BUILD_DIR}")
make_store=$build/bench/make_store
check=$build/bench/store_check
scale=$build/bench/registry_scale
for program in "$make_store" "$check" "$scale"; do
  [ -x "$program" ] || { echo "missing $program: build $build with -DKEST_BENCHMARKS=ON" >&2; exit 1; }
done

# On the project's disk, never on a tmpfs.
work=$(mktemp -d "$build/store-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
shapes=(keys10 keys1000 keys100000)
declare -A label=([keys10]="10 keys" [keys1000]="1,000 keys" [keys100000]="100,000 keys")

median_of() {  # CSV, benchmark name: its median in µs
  awk -F, -v n="\"$2/real_time_median\"" '$1 == n { printf "%.1f", $3 }' "$1"
}

echo "| Store | File | Sum of the bytes | quick_check | integrity_check | Write one value | Sum's share of it |"
echo "|---|---|---|---|---|---|---|"
for shape in "${shapes[@]}"; do
  folder=$work/$shape
  WINREG_DIR=$folder "$make_store" "$shape"
  WINREG_DIR=$folder "$check" --benchmark_repetitions=10 --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$work/check.csv" 2>/dev/null
  WINREG_DIR=$folder "$scale" --benchmark_filter=BM_WriteOne --benchmark_repetitions=10 \
    --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true --benchmark_format=csv \
    >"$work/write.csv" 2>/dev/null
  sum=$(median_of "$work/check.csv" BM_Sum)
  quick=$(median_of "$work/check.csv" BM_QuickCheck)
  whole=$(median_of "$work/check.csv" BM_IntegrityCheck)
  write=$(median_of "$work/write.csv" BM_WriteOne)
  size=$(du -h "$folder/HKEY_LOCAL_MACHINE.sqlite3" | cut -f1)
  share=$(awk -v a="$sum" -v b="$write" 'BEGIN { printf "%.0f%%", 100 * a / b }')
  echo "| ${label[$shape]} | $size | $sum µs | $quick µs | $whole µs | $write µs | $share |"
done
