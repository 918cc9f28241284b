#!/usr/bin/env bash
# Builds the registry fuzzer with clang and runs it for a bounded time,
# FUZZ_SECONDS (default 60). Any crash, sanitizer report or disagreement
# between the store and the model fails the run, and the input that caused
# it is kept. FUZZ_BUILD_DIR names the build folder (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FUZZ_BUILD_DIR:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S . -B "$build" -DKEST_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target registry_fuzzer -j "$(nproc)"

# What earlier runs found is kept beside the build and played again first;
# the committed seeds start a new one off.
corpus=$build/fuzz-corpus
findings=$build/fuzz-findings
mkdir -p "$corpus" "$findings"
# The stores, wherever the run ends; in memory where there is /dev/shm: the
# fuzzer checks what calls answer, not what reaches the disk.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Its memory grows to about 500 MB in minutes: AddressSanitizer's quarantine
# of freed memory (256 MB) and its allocator's caches. With
# ASAN_OPTIONS=quarantine_size_mb=0 a run stays under 80 MB, growing with the
# corpus only.
if ! TMPDIR=$scratch "$build/registry/fuzz/registry_fuzzer" \
  -max_total_time="$seconds" -max_len=2048 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" registry/fuzz/corpus; then
  echo "fuzz.sh: the registry fuzzer failed; the input is in $findings" >&2
  echo "fuzz.sh: replay it with REGISTRY_FUZZ_TRACE=1 $build/registry/fuzz/registry_fuzzer FILE" >&2
  exit 1
fi
