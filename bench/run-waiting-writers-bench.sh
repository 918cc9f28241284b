#!/usr/bin/env bash
# Disk use while many writers wait for the lock: WRITERS `reg add` loops of
# ROUNDS changes each, all at once, on a 100,000-key store in a tmpfs of the
# script's own (as root, in a mount namespace of its own, removed at the end).
# Prints the store's size, the peak of the space used beyond the store, in
# copies of the store, and the failed writes.
# Usage: bench/run-waiting-writers-bench.sh BUILD_DIR [WRITERS] [ROUNDS]   (50 and 4 by default)
set -euo pipefail

build=$(realpath "${1:?usage: bench/run-waiting-writers-bench.sh BUILD_DIR [WRITERS] [ROUNDS]}")
writers=${2:-50}
rounds=${3:-4}
make_store=$build/bench/make_store
reg=$build/registry/reg_tool/reg
for program in "$make_store" "$reg"; do
  [ -x "$program" ] || { echo "missing $program: build $build with -DKEST_BENCHMARKS=ON" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root, to mount a tmpfs of its own" >&2; exit 1; }

mount_point=$(mktemp -d)
trap 'rmdir "$mount_point"' EXIT
MAKE_STORE=$make_store REG=$reg WRITERS=$writers ROUNDS=$rounds MOUNT=$mount_point \
  unshare -m bash -euo pipefail -c '
  mount --make-rprivate /
  mount -t tmpfs -o size=2g tmpfs "$MOUNT"
  export WINREG_DIR=$MOUNT/store
  "$MAKE_STORE" keys100000
  used() { stat -f -c "%b %f %S" "$MOUNT" | awk "{ print (\$1 - \$2) * \$3 }"; }
  store=$(stat -c %s "$WINREG_DIR/HKEY_LOCAL_MACHINE.sqlite3")
  base=$(used)
  failures=$MOUNT/failures
  : >"$failures"
  for w in $(seq "$WRITERS"); do
    (for r in $(seq "$ROUNDS"); do
       "$REG" add "HKLM\\SOFTWARE\\x" /v "w$w" /d "$r" /f >/dev/null 2>&1 || echo "$w $r" >>"$failures"
     done) &
  done
  peak=0
  while [ -n "$(jobs -r)" ]; do
    now=$(used)
    [ "$now" -gt "$peak" ] && peak=$now
  done
  wait
  awk -v s="$store" -v p="$peak" -v b="$base" -v f="$(wc -l <"$failures")" -v w="$WRITERS" -v r="$ROUNDS" \
    "BEGIN { printf \"| %d writers x %d changes, %.1f MB store | %.1f MB (%.1f copies) | %d |\\n\", w, r, s / 1e6, (p - b) / 1e6, (p - b) / s, f }"
  umount "$MOUNT"
'
