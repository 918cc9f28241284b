#!/usr/bin/env bash
# The run and package builds (-DBUILD_TESTING=OFF) need no Google Benchmark:
# configured with a benchmark package that stops whoever looks for it, they
# still configure; with the benchmarks asked for, the same configure stops.
# Usage: without_benchmark_test.sh SOURCE_FOLDER
set -euo pipefail
source_folder=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/benchmark"
echo 'message(FATAL_ERROR "Google Benchmark was looked for")' >"$work/benchmark/benchmarkConfig.cmake"
configure() {
  timeout 120 cmake -S "$source_folder" -B "$work/build-$1" -DBUILD_TESTING=OFF \
    -Dbenchmark_DIR="$work/benchmark" "${@:2}" >"$work/log-$1" 2>&1
}

if ! configure plain; then
  cat "$work/log-plain" >&2
  echo "FAIL: -DBUILD_TESTING=OFF looked for Google Benchmark" >&2
  exit 1
fi
if configure benchmarks -DKEST_BENCHMARKS=ON; then
  echo "FAIL: -DKEST_BENCHMARKS=ON configured without looking for Google Benchmark" >&2
  exit 1
fi
grep -q "Google Benchmark was looked for" "$work/log-benchmarks"
echo "ok: -DBUILD_TESTING=OFF configures without Google Benchmark; -DKEST_BENCHMARKS=ON needs it"
