#!/usr/bin/env bash
# Shows vdr's window in an X server of its own and saves it as docs/vdr-window.png,
# or vdr.exe's under Wine, in a Wine prefix of its own, as docs/vdr-window-wine.png.
# Usage: scripts/screenshot-vdr.sh [PATH_TO_VDR]   (default: build/release/server_tool/vdr)
#        scripts/screenshot-vdr.sh --wine [WINDOWS_BUILD]   (default: build/windows, built
#        with KEST_WINDOWS_TOOLKIT)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
mkdir -p docs
if [ "${1:-}" = --wine ]; then
  windows_build=$(realpath "${2:-build/windows}")
  out=$repo/docs/vdr-window-wine.png
else
  vdr=$(realpath "${1:-build/release/server_tool/vdr}")
  out=$repo/docs/vdr-window.png
fi

# vdr.exe as installed, in a new 32-bit prefix whose HOME and TMPDIR go with $work.
start_vdr_exe() {
  export HOME=$work/home TMPDIR=$work/tmp
  mkdir -p "$HOME" "$TMPDIR"
  cmake --install "$windows_build" --prefix "$work/kest" >/dev/null
  local display=$DISPLAY
  source "$repo/wine_tests/wine-prefix.sh"
  export DISPLAY=$display
  wine_enter_prefix "" win32
  cd "$work/kest/bin"
  wine vdr.exe &
  pid=$!
}

start_vdr() {
  # The window stores nothing unless confirmed; keep the machine's store out of reach anyway.
  WINREG_DIR=$work/store "$vdr" &
  pid=$!
}

shoot() {  # runs inside the private X server
  set -euo pipefail
  window='' pid=''
  work=$(mktemp -d)
  stop() {
    [ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
    if [ -n "${windows_build:-}" ]; then wine_leave_prefix; fi
    rm -rf "$work"
  }
  trap stop EXIT
  if [ -n "${windows_build:-}" ]; then start_vdr_exe; else start_vdr; fi
  trap stop EXIT  # entering the Wine prefix set a trap of its own
  for _ in $(seq 400); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.05
  done
  [ -n "$window" ] || { echo "screenshot-vdr.sh: no window appeared" >&2; exit 1; }
  # Mapped is not yet drawn: wait until two grabs 100 ms apart agree.
  xwd -silent -id "$window" >"$work/before.xwd"
  for _ in $(seq 100); do
    sleep 0.1
    xwd -silent -id "$window" >"$work/after.xwd"
    cmp -s "$work/before.xwd" "$work/after.xwd" && break
    mv "$work/after.xwd" "$work/before.xwd"
  done
  cmp -s "$work/before.xwd" "$work/after.xwd" ||
    { echo "screenshot-vdr.sh: the window did not settle" >&2; exit 1; }
  convert "xwd:$work/after.xwd" -strip "png:$out"
  echo "$out"
}
export -f shoot start_vdr start_vdr_exe
export repo out
export vdr=${vdr:-} windows_build=${windows_build:-}
exec server_tool/tests/with_xvfb.sh bash -c shoot
