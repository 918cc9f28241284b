#!/usr/bin/env bash
# Start-up of vdr.exe under a warm Wine (its wineserver kept running), beside
# the minimal gtkmm 2.4 program with as many widgets built the same way, in an
# X server and a 32-bit Wine prefix of its own: from the start of `wine
# PROGRAM` to the window's first expose, which the first_expose GTK module
# reports on stdout before it ends the process (a Wine process with windows
# takes about 2 s to end on its own). The two programs take turns over several
# rounds, so that a change in the machine's load falls on both. Also prints the
# size of the DLLs installed with vdr.exe.
# Usage: bench/vdr_startup_wine.sh [WINDOWS_BUILD]   (default: build/windows, built with
#        KEST_WINDOWS_TOOLKIT)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$(realpath "${1:-build/windows}")
export ROUNDS=${ROUNDS:-5} RUNS=${RUNS:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
cmake --install "$build" --prefix "$work/kest" >/dev/null
bin=$work/kest/bin
echo "DLLs installed with vdr.exe: $(find "$bin" -name '*.dll' | wc -l)," \
  "$(du -cb "$bin"/*.dll | awk 'END { printf "%.1f MB", $1 / 1e6 }');" \
  "vdr.exe: $(du -b "$bin/vdr.exe" | cut -f1) bytes"
cp "$build/bench/gtkmm_minimal.exe" "$build/bench/libfirst_expose.dll" "$bin/"

measure() {  # runs inside the private X server
  set -euo pipefail
  local display=$DISPLAY
  source "$repo/wine_tests/wine-prefix.sh"
  export DISPLAY=$display
  wine_enter_prefix "" win32
  cd "$bin"
  GTK_MODULES=libfirst_expose.dll python3 - <<'PYTHON'
import os, statistics, subprocess, time

PROGRAMS = {"vdr.exe": ["wine", "vdr.exe"],
            "gtkmm_minimal.exe": ["wine", "gtkmm_minimal.exe", "show"]}


def first_expose(command):
    started = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    line = process.stdout.readline()
    elapsed = time.perf_counter() - started
    process.wait(timeout=30)
    if not line.startswith(b"first expose"):
        raise SystemExit(f"{command[1]}: no expose reported ({line!r})")
    return elapsed


for command in PROGRAMS.values():  # warm the wineserver, the desktop and the file cache
    for _ in range(3):
        first_expose(command)
times = {name: [] for name in PROGRAMS}
for _ in range(int(os.environ["ROUNDS"])):
    for name, command in PROGRAMS.items():
        times[name] += [first_expose(command) for _ in range(int(os.environ["RUNS"]))]
print("| start to first expose, warm Wine | median [ms] | min [ms] | runs |")
print("|:---|---:|---:|---:|")
for name, values in times.items():
    print(f"| {name} | {1000 * statistics.median(values):.0f} | {1000 * min(values):.0f} "
          f"| {len(values)} |")
ratio = statistics.median(times["vdr.exe"]) / statistics.median(times["gtkmm_minimal.exe"])
print(f"\nvdr.exe / gtkmm_minimal.exe: median {ratio:.2f}x")
PYTHON
}
export -f measure
export repo work bin
server_tool/tests/with_xvfb.sh bash -c measure
