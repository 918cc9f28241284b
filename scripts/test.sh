#!/usr/bin/env bash
# Sets up the machine (as root) and runs every test: the Linux build, the
# same build under AddressSanitizer and UndefinedBehaviorSanitizer, the
# registry fuzzer for a bounded time, the Windows build under Wine and the
# Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
# What the build makes, the user nobody must read and run.
umask 022

# As root the tests also run the built programs as the user nobody, who must
# pass through every folder above the clone: root's home and mktemp's folders
# are 0700. CI's machine is its own, so there the way is opened; elsewhere
# that is the administrator's choice, told before anything is built.
closed_folders() {
  local folder=$PWD
  while [ "$folder" != / ]; do
    [ -n "$(find "$folder" -maxdepth 0 -perm -o=x)" ] || echo "$folder"
    folder=$(dirname "$folder")
  done
}
if [ "$(id -u)" -eq 0 ]; then
  mapfile -t closed < <(closed_folders)
  if [ "${#closed[@]}" -gt 0 ] && [ "${CI:-}" = true ]; then
    chmod o+x "${closed[@]}"
  elif [ "${#closed[@]}" -gt 0 ]; then
    echo "test.sh: the tests run programs as the user nobody, who cannot pass through" \
      "${closed[*]}. Either open the way (chmod o+x ${closed[*]}: others may then reach" \
      "files there whose names they know), or clone into a folder every user can pass" \
      "through (e.g. /srv or /usr/local/src), or run with CI=true on a machine of its own." >&2
    exit 1
  fi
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
