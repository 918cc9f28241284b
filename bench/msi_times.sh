#!/usr/bin/env bash
# Size of KEST's MSI and how long Wine's msiexec takes to install, reinstall,
# upgrade and uninstall it silently, in a fresh 32-bit prefix of its own with
# its wineserver kept alive; beside the floor of starting any Wine program
# (cmd /c exit) in the same prefix. Medians of ROUNDS rounds (default 5).
# Usage: bench/msi_times.sh [WINDOWS_BUILD_DIR]   (default: build/windows, built with the toolkit)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$(realpath "${1:-build/windows}")
rounds=${ROUNDS:-5}
msi=$(echo "$build"/installer/kest-*.msi)
newer_msi=$build/wine_tests/kest-newer.msi
for file in "$msi" "$newer_msi"; do
  [ -f "$file" ] || { echo "msi_times.sh: no $file; build $build with the toolkit" >&2; exit 1; }
done

source "$repo/wine_tests/wine-prefix.sh"
template=$build/wine_tests/prefix-template
[ -d "$template" ] || template=""
wine_enter_prefix "$template" win32
source "$repo/wine_tests/msi.sh"

elapsed_ms() {  # command...: runs it, prints its wall time in milliseconds
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

checked_msi() {  # msiexec arguments...
  msi "$@"
  [ "$msi_status" -eq 0 ] || { echo "msiexec $* ended with $msi_status" >&2; exit 1; }
}

declare -A times
record() {  # name command...
  local name=$1
  shift
  times[$name]+="$(elapsed_ms "$@") "
}

for round in $(seq "$rounds"); do
  record "floor: wine cmd /c exit" wine_run cmd /c exit
  record "install" checked_msi /i "$msi"
  record "install again" checked_msi /i "$msi"
  record "install again with SERVER" checked_msi /i "$msi" SERVER=kest.example
  record "upgrade to the next version" checked_msi /i "$newer_msi"
  record "uninstall" checked_msi /x "$newer_msi"
done

median() {  # numbers...
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "| MSI | $(stat -c %s "$msi") bytes, payload $(du -sb "$build/installer/payload" | cut -f1) bytes in $(find "$build/installer/payload" -type f | wc -l) files |"
echo "|:---|---:|"
for name in "floor: wine cmd /c exit" install "install again" "install again with SERVER" \
  "upgrade to the next version" uninstall; do
  # shellcheck disable=SC2086
  echo "| $name | $(median ${times[$name]}) ms |"
done
echo "($rounds rounds, medians, wineserver kept alive)"
