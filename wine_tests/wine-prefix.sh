# Wine prefixes of the tests' own, each in a temporary folder. Sourced by the
# tests that run under Wine. Every call of Wine has a time limit, so that a
# stuck Wine fails its test instead of hanging it.

export WINEDEBUG=-all
# Console programs only: no window, and no dialogue that would wait for a person.
unset DISPLAY WAYLAND_DISPLAY
wine_call_seconds=${WINE_CALL_SECONDS:-60}
wine_boot_seconds=${WINE_BOOT_SECONDS:-240}

# What Wine writes outside its prefix (menus and desktop entries in HOME and the
# XDG folders, its server's folder in TMPDIR) goes into a folder of this
# shell's own, which goes when the shell exits.
wine_scratch=$(mktemp -d "${TMPDIR:-/tmp}/kest-wine-scratch.XXXXXX")
export HOME=$wine_scratch/home TMPDIR=$wine_scratch/tmp XDG_RUNTIME_DIR=$wine_scratch/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share \
  XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
mkdir -p "$HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
wine_remove_scratch() { rm -rf "$wine_scratch"; }
trap wine_remove_scratch EXIT

wine_run() {  # program arguments...: one Wine program, bounded in time
  timeout -k 5 "$wine_call_seconds" wine "$@"
}

wine_run64() {  # the same through the 64-bit loader, for 64-bit programs of Wine's own
  timeout -k 5 "$wine_call_seconds" /usr/lib/wine/wine64 "$@"
}

wine_server() {  # wineserver options...
  timeout -k 5 "$wine_call_seconds" wineserver "$@"
}

wine_path() {  # unix path: the same file as Windows programs in the prefix name it
  timeout 30 winepath -w "$1" 2>/dev/null
}

# What a command prints, by way of a file: a Wine program may leave a process
# behind that holds its output open, and a pipe would wait for that.
wine_output() {  # command...
  "$@" </dev/null >"$wine_dir/output" 2>&1 || true
  cat "$wine_dir/output"
}

# A new prefix of architecture `arch` (win32 or win64) in `folder`, with its
# registry files written out.
wine_create_prefix() {  # folder arch
  # Without .NET and the HTML engine, which Debian leaves out, nothing offers
  # to fetch them; without the menu builder nothing lands in $HOME's menus.
  WINEPREFIX=$1 WINEARCH=$2 WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' \
    timeout -k 5 "$wine_boot_seconds" wineboot --init \
    </dev/null >/dev/null 2>&1
  WINEPREFIX=$1 wine_server -w
  # Wine links the user's Desktop, Documents and the like to $HOME; as
  # folders of the prefix's own they keep what programs put there inside it.
  local link
  find "$1/drive_c/users" -mindepth 2 -maxdepth 2 -type l -print0 |
    while IFS= read -r -d '' link; do rm "$link" && mkdir "$link"; done
}

# Starts the prefix's wineserver, kept alive between calls for speed (and for
# a minute after the last one, should the test be killed before it stops it),
# and Wine's system processes. These outlive the call that starts them and keep
# its output open, so they get none of ours: a reader of our output would
# otherwise wait for them.
wine_start() {
  wine_server -p60 </dev/null >/dev/null 2>&1
  wine_run cmd /c exit </dev/null >/dev/null 2>&1
}

# Stops the wineserver, which writes the registry files on its way out, and
# waits until no Wine process of the prefix is left: one that Wine was still
# starting as its server stopped (a service that wine_start set going, under
# load) starts a server of its own again and goes on writing in the prefix,
# which an rm -rf then fails to remove ("Directory not empty"). One such
# process may also hang without a server: after a few rounds the
# prefix's last processes are killed.
wine_stop() {
  local round left
  for round in 1 2 3 4 5 6; do
    wine_server -k 2>/dev/null || true
    wine_server -w
    left=$(wine_prefix_processes)
    [ -n "$left" ] || return 0
    ((round < 4)) || kill -KILL $left 2>/dev/null || true
    sleep 0.25
  done
  echo "Wine's processes left in $WINEPREFIX: $left" >&2
  return 1
}

# The ids of the running Wine processes (their program under Wine's folder)
# whose environment names this prefix.
wine_prefix_processes() {
  local environ exe
  for environ in $(env -u WINEPREFIX grep -lzsxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ); do
    exe=$(readlink "${environ%/environ}/exe" 2>/dev/null) || continue
    [[ $exe == */wine* ]] && basename "${environ%/environ}"
  done
  return 0
}

# From here on the shell works in a prefix of its own in a temporary folder,
# `template` copied or, without one, a new prefix of architecture `arch`.
# The prefix and its wineserver go when the shell exits.
wine_enter_prefix() {  # template | "" arch
  wine_dir=$(mktemp -d "$TMPDIR/kest-wine.XXXXXX")
  trap 'wine_leave_prefix; wine_remove_scratch' EXIT
  export WINEPREFIX=$wine_dir/prefix
  if [ -n "$1" ]; then
    cp -a "$1" "$WINEPREFIX"
  else
    wine_create_prefix "$WINEPREFIX" "$2"
  fi
  wine_start
}

wine_leave_prefix() {
  wine_stop
  rm -rf "$wine_dir"
}

# Wine's builtin copies of the DLLs in `folder` (Wine has its own zlib1.dll,
# for one) turned off for the programs named, as Wine's per-program settings
# (AppDefaults): each finds ours or none, as on Windows. Not for every program
# (WINEDLLOVERRIDES): Wine's own need their builtin zlib1.dll.
wine_native_dlls() {  # folder program...
  local folder=$1 program name
  shift
  {
    printf 'REGEDIT4\r\n'
    for program; do
      printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s\\DllOverrides]\r\n' "$program"
      find "$folder" -maxdepth 1 -iname '*.dll' -printf '%f\n' | sed 's/\.[dD][lL][lL]$//' | sort |
        while IFS= read -r name; do printf '"%s"="native"\r\n' "$name"; done
    done
  } >"$WINEPREFIX/drive_c/native-dlls.reg"
  wine_run regedit /S 'C:\native-dlls.reg' </dev/null >/dev/null 2>&1
  rm "$WINEPREFIX/drive_c/native-dlls.reg"
}
