#!/usr/bin/env bash
# Runs a command against an X server of its own (Xvfb) that lives only as long
# as the command: CI has no display, and tests run in parallel.
set -euo pipefail

work=$(mktemp -d)
xvfb=
stop() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT

# -noreset: without it every new client waits while the server resets after
# the last one left. -displayfd: the server picks a free display and writes
# its number once it accepts clients. -audit 2: the log, XVFB_LOG for the
# command, names every client that connects, with its pid.
Xvfb -displayfd 3 -noreset -nolisten tcp -audit 2 -screen 0 1280x1024x24 \
  3>"$work/display" 2>"$work/log" &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "with_xvfb.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"
export XVFB_LOG="$work/log"
"$@"
