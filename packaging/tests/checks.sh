# Shell helpers shared by the tests of the installed programs and of the package.
# Sourced, not run.

readonly KEY='HKLM\SOFTWARE\vandrel\kest\1.0.0'
readonly PACKAGE_ACTION=example.vandrel.kest.vdr
readonly VDR_WINDOW_CLASS=Vdr  # the class in vdr's WM_CLASS, the entry's StartupWMClass
readonly POLKIT_DTD=/usr/share/polkit-1/policyconfig-1.dtd
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

pass() { echo "ok: $*"; }

expect_eq() {  # what, expected, actual
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected '$2', got '$3'"; fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
}

# The server address as `reg query` shows it ("" when key or value is missing).
stored_server() {  # reg program
  "$1" query "$KEY" /v server 2>/dev/null | sed -n 's/^    server    REG_SZ    //p'
}

# The package's names are the plain ones; an install into another prefix adds
# the prefix, lower case, each run of other characters than a-z and 0-9 a "-".
prefix_name() {  # prefix
  if [ "$1" = /usr ]; then return; fi
  printf '%s' "$1" | LC_ALL=C tr 'A-Z' 'a-z' | LC_ALL=C sed -E 's/[^a-z0-9]+/-/g; s/^-+|-+$//g'
}
polkit_action_id() {  # prefix
  local name
  name=$(prefix_name "$1")
  echo "$PACKAGE_ACTION${name:+.$name}"
}
desktop_entry() {  # prefix: the entry's path below it
  local name
  name=$(prefix_name "$1")
  echo "share/applications/kest-vdr${name:+-$name}.desktop"
}
polkit_action_file() {  # prefix, folder of actions: the action's path
  echo "$2/$(polkit_action_id "$1").policy"
}

desktop_field() {  # entry file, key
  sed -n "s/^$2=//p" "$1"
}

# The polkit action: valid against polkit's DTD, asking for the administrator
# each time, and running only `vdr -- ...`, without the display.
check_polkit_action() {  # policy file, vdr
  local validation
  xpath() { xmllint --nonet --xpath "string($1)" "$policy" 2>/dev/null; }
  local policy=$1
  if validation=$(xmllint --noout --nonet --dtdvalid "$POLKIT_DTD" "$policy" 2>&1); then
    pass "the polkit action is valid against $POLKIT_DTD"
  else
    fail "the polkit action against $POLKIT_DTD: $validation"
  fi
  expect_eq "polkit: one action" 1 "$(xmllint --nonet --xpath 'count(//action)' "$policy" 2>/dev/null)"
  expect_eq "polkit: exec.path names vdr" "$2" \
    "$(xpath '//annotate[@key="org.freedesktop.policykit.exec.path"]')"
  expect_eq "polkit: only for vdr -- ADDRESS" -- \
    "$(xpath '//annotate[@key="org.freedesktop.policykit.exec.argv1"]')"
  expect_eq "polkit: root's vdr gets no display" 0 \
    "$(xmllint --nonet --xpath 'count(//annotate[@key="org.freedesktop.policykit.exec.allow_gui"])' "$policy" 2>/dev/null)"
  # An address may hold ")" and prose: after it, nothing may read as the action's own words.
  expect_eq "polkit: the prompt ends with the command, the address last" '$(command_line)' \
    "$(xpath '//action/message' | grep -o '[$](command_line)$')"
  expect_eq "polkit: what each session must do" "auth_admin auth_admin auth_admin" \
    "$(xpath '//defaults/allow_any') $(xpath '//defaults/allow_inactive') $(xpath '//defaults/allow_active')"
}

# Starts an X server of our own on a free display; sets DISPLAY and xvfb_pid.
start_xvfb() {  # folder for the display number
  local number_file=$1/display
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 640x480x24 3>"$number_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  if ! [ -s "$number_file" ]; then
    fail "Xvfb did not start"
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$number_file")"
}

stop_xvfb() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}

# Waits for the window's icon (_NET_WM_ICON) and says whether it came.
wait_for_icon() {  # window, which window for the messages
  local icon=
  for _ in $(seq 50); do
    icon=$(xprop -id "$1" _NET_WM_ICON 2>/dev/null | head -n 1)
    case "$icon" in *CARDINAL*) break ;; esac
    sleep 0.1
  done
  case "$icon" in
    *CARDINAL*) pass "$2 has its icon (_NET_WM_ICON)" ;;
    *) fail "$2 has no icon: $icon" ;;
  esac
}

# Starts the launcher as the menu entry would: in another folder, with an
# environment of its own (the test's store kept).
# Reports whether the window shows up and gets its icon.
check_window_from_launcher() {  # launcher
  local window vdr_pid
  (cd / && exec env -i DISPLAY="$DISPLAY" PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 WINREG_DIR="${WINREG_DIR:-}" "$1") &
  vdr_pid=$!
  window=$(timeout 15 xdotool search --sync --onlyvisible --name '^VDR$' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then
    fail "the VDR window did not show up when started by the launcher"
  else
    pass "the launcher opens the VDR window"
    wait_for_icon "$window" "the window started by the launcher"
    expect_eq "the window's class" "WM_CLASS(STRING) = \"vdr\", \"$VDR_WINDOW_CLASS\"" \
      "$(xprop -id "$window" WM_CLASS 2>&1)"
  fi
  kill "$vdr_pid" 2>/dev/null || true
  wait "$vdr_pid" 2>/dev/null || true
}
