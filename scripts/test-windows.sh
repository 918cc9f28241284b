#!/usr/bin/env bash
# The Windows build: cross-compiles everything for 32-bit Windows with
# mingw-w64, vdr.exe on gtkmm built for Windows (scripts/build-windows-toolkit.sh,
# which builds it once, ~7 min on 15 cores and ~18 on 2, and keeps it in
# /var/cache/kest), then runs its tests under Wine, each in a Wine prefix of
# its own: the registry API cases, kest_conf.exe, WriteKDB, the 32-bit view of
# a 64-bit Windows, Group Policy's administrative template applied on 32- and
# 64-bit Windows, vdr.exe driven in an X server of its own, the installed
# layout, every shipped DLL needed, the MSI as Windows Installer's API reads
# it, installed, refused, upgraded and removed with no window shown, its
# signing, and the form of every program and DLL. Fails on the first step
# that fails.
# Usage: scripts/test-windows.sh [build folder, default build/windows]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build/windows}
jobs=$(nproc)

toolkit=$(scripts/build-windows-toolkit.sh)
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEST_WINDOWS_TOOLKIT="$toolkit"
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
