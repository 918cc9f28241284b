#!/usr/bin/env bash
# vdr_exe_test.sh TEMPLATE BUILD READ_VALUE WRITE_SERVER LAUNCHER VOLATILE_KEY WIDGET_TEST SUITE...:
# vdr.exe under Wine (vdr_exe_test.py), installed from the Windows build BUILD
# as the installer takes it, in a copy of the prefix TEMPLATE, on the X server
# of with_xvfb.sh. HOME, TMPDIR and the XDG folders are the test's own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
template=$1 build=$2
export READ_VALUE=$3 WRITE_SERVER=$4 LAUNCHER=$5 VOLATILE_KEY=$6 WIDGET_TEST=$7
shift 7

scratch=$(mktemp -d)
export HOME=$scratch/home TMPDIR=$scratch/tmp XDG_RUNTIME_DIR=$scratch/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share \
  XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

display=$DISPLAY
source "$here/wine-prefix.sh"
export DISPLAY=$display  # this test's programs have windows
wine_enter_prefix "$template"
trap 'wine_leave_prefix; rm -rf "$scratch"' EXIT

export KEST_INSTALLED=$wine_dir/kest
cmake --install "$build" --prefix "$KEST_INSTALLED" >/dev/null
wine_native_dlls "$KEST_INSTALLED/bin" vdr.exe "$(basename "$WIDGET_TEST")"
# The first program with a window starts Wine's desktop process, which would
# keep a test's output open: start it here, with none of ours.
wine_run "$KEST_INSTALLED/bin/vdr.exe" --help </dev/null >/dev/null 2>&1
python3 -B "$here/vdr_exe_test.py" "$@"
