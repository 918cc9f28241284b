#!/usr/bin/env bash
# Sets up the machine (as root) and runs every test: the Linux build, the
# same build under AddressSanitizer and UndefinedBehaviorSanitizer, the
# registry fuzzer for a bounded time, the Windows build under Wine and the
# Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
fi
jobs=$(nproc)

run_suite() {  # build folder, then extra CMake options
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== Linux build"
run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEST_BENCHMARKS=ON

echo "== Linux build under AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKEST_SANITIZE=ON

echo "== Install and package"
bash scripts/test-package.sh

echo "== Windows build under Wine"
bash scripts/test-windows.sh build/windows

echo "== Registry fuzzer"
bash scripts/fuzz.sh
