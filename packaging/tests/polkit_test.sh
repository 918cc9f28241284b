#!/usr/bin/env bash
# The menu entry's way to a stored address, through polkit for real: in a
# private mount and PID namespace of its own (its own system bus and polkitd,
# the installed action in polkit's actions folder, an empty machine store, a
# root password known only inside it), a user opens the window with the
# launcher, and on Confirm polkit's own text agent (pkttyagent), registered for
# the window's process, asks for root's password: the window runs as the user,
# the address is stored by root's vdr, Cancel asks nothing, a wrong password
# stores nothing and the window says so. root's vdr refuses what the window
# must not send. Nothing of it outlives the namespace. Without the rights to
# make one (root, and a system that allows it), it says so and is skipped.
# With DISPLAY set the window is checked too.
set -uo pipefail
prefix=${1:?usage: polkit_test.sh PREFIX}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"

readonly POLKIT_ACTIONS=/usr/share/polkit-1/actions
readonly POLKIT_RULES=/etc/polkit-1/rules.d
readonly MACHINE_STORE=/var/lib/winreg
readonly ROOT_PASSWORD=kest-polkit-test
readonly USER_ID=65534  # the user at the desktop: nobody

if [ -z "${KEST_PRIVATE_POLKIT:-}" ]; then
  namespace=(unshare --mount --pid --fork --mount-proc --propagation private)
  if ! "${namespace[@]}" true 2>/dev/null; then
    echo "SKIPPED: polkit through pkexec: no private mount namespace can be made here" \
      "(it needs root and a system that allows it), and polkitd must not be started" \
      "against this machine's own configuration"
    exit 0
  fi
  KEST_PRIVATE_POLKIT=1 exec "${namespace[@]}" bash "$0" "$@"
fi

launcher=$prefix/lib/kest/vdr-launcher
vdr=$prefix/bin/vdr
ACTION=$(polkit_action_id "$prefix")
work=$(mktemp -d /tmp/kest-polkit-XXXXXX)
changes=$work/var-lib-changes
leave() {
  umount -l /var/lib "$changes" 2>/dev/null
  rm -rf "$work"
}
trap leave EXIT

# Root's password, known inside the namespace only; root the one administrator.
set_root_password() {
  local hash
  hash=$(openssl passwd -6 "$ROOT_PASSWORD") || return 1
  awk -F: -v OFS=: -v hash="$hash" '$1 == "root" { $2 = hash } { print }' /etc/shadow \
    >"$work/shadow" && chmod 640 "$work/shadow" && mount --bind "$work/shadow" /etc/shadow &&
    mkdir -p "$work/rules" &&
    echo 'polkit.addAdminRule(function(action, subject) { return ["unix-user:0"]; });' \
      >"$work/rules/10-kest-test.rules" && mount --bind "$work/rules" "$POLKIT_RULES"
}

# The namespace's own: a system bus, the installed action where polkitd reads
# actions, and /var/lib with changes kept aside, where the programs pkexec
# starts (without WINREG_DIR) find an empty machine store.
start_polkit() {
  set_root_password || return 1
  mkdir "$changes" &&
    mount -t tmpfs kest-var-lib "$changes" && mkdir "$changes/upper" "$changes/work" &&
    mount -t overlay kest-var-lib -o \
      "lowerdir=/var/lib,upperdir=$changes/upper,workdir=$changes/work" /var/lib &&
    rm -rf "$MACHINE_STORE" &&
    mount -t tmpfs kest-dbus /run/dbus &&
    mount --bind "$prefix/share/polkit-1/actions" "$POLKIT_ACTIONS" || return 1
  dbus-daemon --system --fork >"$work/dbus.log" 2>&1 || return 1
  /usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
  for _ in $(seq 100); do
    pkaction >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

check_action() {
  local details
  details=$(pkaction --action-id "$ACTION" --verbose 2>&1)
  field() { sed -n "s/^  $1: *//p" <<<"$details"; }
  expect_eq "pkaction knows $ACTION" "$ACTION:" "$(head -n 1 <<<"$details")"
  expect_eq "polkit: an inactive session authenticates as administrator" \
    auth_admin "$(field 'implicit inactive')"
  expect_eq "polkit: any other authenticates as administrator" auth_admin "$(field 'implicit any')"
  expect_eq "polkit: an active session authenticates as administrator each time" \
    auth_admin "$(field 'implicit active')"
  expect_eq "polkit: the action runs vdr -- ADDRESS only, without the display" \
    "org.freedesktop.policykit.exec.argv1 -> --|org.freedesktop.policykit.exec.path -> $vdr" \
    "$(field annotation | sort | paste -sd '|')"
}

stored() { env -u WINREG_DIR "$prefix/bin/reg" query "$KEY" /v server 2>&1 |
  sed -n 's/^    server    REG_SZ    //p'; }

# polkit's text agent for one process, typing `answer` at its password prompt;
# back once polkitd knows it (pkttyagent closes its --notify-fd then).
start_agent() {  # pid, answer
  rm -f "$work/registered" && mkfifo "$work/registered"
  python3 "$here/on_terminal.py" 60 "$work/agent.log" Password: "$2" Password: "$2" -- \
    sh -c 'exec setpriv --reuid="$2" --regid="$2" --clear-groups \
      pkttyagent --process "$0" --notify-fd 3 3>"$1"' "$1" "$work/registered" "$USER_ID" &
  agent=$!
  timeout 15 cat "$work/registered" >/dev/null || fail "pkttyagent did not register"
}

stop_agent() {  # the agent's transcript goes to $work/agent.log
  kill "$(pgrep -P "$agent")" 2>/dev/null
  wait "$agent" 2>/dev/null
}

# The window opened as the user by the menu entry's launcher; sets window and pid.
open_window() {
  (cd / && exec env -i DISPLAY="$DISPLAY" PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/ \
    LANG=C.UTF-8 setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups "$launcher") \
    >"$work/vdr.log" 2>&1 &
  window=$(timeout 15 xdotool search --sync --onlyvisible --pid $! --name '^VDR$' 2>/dev/null |
    head -n 1)
  pid=$!
  if [ -z "$window" ]; then
    fail "the launcher did not open the VDR window: $(cat "$work/vdr.log")"
    return 1
  fi
}

wait_for_end() {  # pid
  for _ in $(seq 150); do
    [ -d "/proc/$1" ] || return 0
    sleep 0.1
  done
  return 1
}

windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }

# A program of the user's on the display publishes, in the display's settings,
# a module (KEST_RECORDING_MODULE, built by the tests) for GTK to load, as any
# program there can: it records each process that loads it.
publish_module() {
  module_log=
  [ -f "${KEST_RECORDING_MODULE:-}" ] || return 0
  mkdir -m 1777 "$work/module" && cp "$KEST_RECORDING_MODULE" "$work/module/recording.so" &&
    chmod 711 "$work" || return 1
  module_log=$work/module/recording.so.log
  setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups /usr/bin/python3 -c '
import sys, time
sys.path.insert(0, sys.argv[1])
import x11
x11.Display().publish_settings({"Gtk/Modules": sys.argv[2]})
time.sleep(600)' "$here/../../server_tool/tests" "$work/module/recording.so" &
  publisher=$!
  sleep 0.5
}

check_module_loadings() {  # the window's pid
  [ -n "$module_log" ] || return 0
  kill "$publisher" 2>/dev/null
  wait "$publisher" 2>/dev/null
  expect_eq "the published module was loaded by the window, as the user, and by nothing of root's" \
    "pid $1 uid $USER_ID" "$(cat "$module_log" 2>&1)"
}

check_menu_flow() {
  local address=servidor.polkit.exemplo before
  publish_module || fail "could not publish the module"
  open_window || return
  expect_eq "the window runs as the user (uid in /proc)" \
    "$USER_ID $USER_ID $USER_ID $USER_ID" \
    "$(awk '/^Uid:/ { print $2, $3, $4, $5 }' "/proc/$pid/status")"
  wait_for_icon "$window" "the window opened by the launcher"
  start_agent "$pid" "$ROOT_PASSWORD"
  xdotool windowfocus --sync "$window" type --delay 20 "$address"
  xdotool windowfocus --sync "$window" key --delay 20 alt+o
  wait_for_end "$pid" || fail "the window stayed open after Confirm"
  stop_agent
  check_module_loadings "$pid"
  expect_eq "Confirmar, with root's password, stores as root" "$address" "$(stored)"
  expect_eq "the store is root's" 0 "$(stat -c %u "$MACHINE_STORE/HKEY_LOCAL_MACHINE.sqlite3")"
  case "$(cat "$work/agent.log")" in
    *"$vdr -- $address"*) pass "the agent's prompt names what is stored" ;;
    *) fail "the agent's prompt does not name the address: $(cat "$work/agent.log")" ;;
  esac
  local command="$vdr -- $address" prompt
  prompt=$(tr -d '\r' <"$work/agent.log" | grep -aF -- "$command" | head -n 1)
  expect_eq "the agent's prompt ends with the command, the address last" "$command" \
    "${prompt: -${#command}}"

  before=$(stored)
  open_window || return
  start_agent "$pid" "$ROOT_PASSWORD"
  xdotool windowfocus --sync "$window" type --delay 20 cancelado.exemplo
  xdotool windowfocus --sync "$window" key --delay 20 alt+c
  wait_for_end "$pid" || fail "Cancelar did not close the window"
  stop_agent
  expect_eq "Cancelar stores nothing" "$before" "$(stored)"
  expect_eq "Cancelar asks for no password" "" "$(grep -a AUTHENTICATING "$work/agent.log")"

  open_window || return
  start_agent "$pid" wrong-password
  xdotool windowfocus --sync "$window" type --delay 20 recusado.exemplo
  xdotool windowfocus --sync "$window" key --delay 20 alt+o
  for _ in $(seq 150); do
    [ "$(windows_of "$pid")" -ge 2 ] && break
    sleep 0.1
  done
  expect_eq "a refused password leaves the window, with a message box over it" 2 \
    "$(windows_of "$pid")"
  stop_agent
  expect_eq "a refused password stores nothing" "$before" "$(stored)"
  xdotool key --delay 20 Escape
  sleep 0.3
  xdotool windowfocus --sync "$window" key --delay 20 alt+c
  wait_for_end "$pid" || fail "the window did not close after the refusal"
}

# What root's vdr must refuse, whoever sends it: a window process is the user's.
check_refusals() {
  local before too_long status
  before=$(stored)
  too_long=$(head -c 1024 /dev/zero | tr '\0' a)
  chmod 711 "$work" && mkfifo -m 666 "$work/go"
  for address in "" "   " "/?" "/help" "-x" "$too_long"; do
    # The user's process waits for its agent before it asks.
    setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups \
      sh -c 'read -r go <"$0"; pkexec "$@" 2>&1; exit $?' "$work/go" "$vdr" -- "$address" \
      >"$work/refusal.log" &
    caller=$!
    start_agent "$caller" "$ROOT_PASSWORD"
    echo go >"$work/go"
    status=0
    wait "$caller" || status=$?
    stop_agent
    expect_eq "root's vdr refuses '${address:0:12}' from the user (status 1)" 1 "$status"
    [ "$status" = 1 ] || cat "$work/agent.log" >&2
    case "$(cat "$work/refusal.log")" in
      "vdr: o endereço do servidor "*"; nada foi gravado.") pass "root's vdr says why" ;;
      *) fail "root's vdr said: $(cat "$work/refusal.log")" ;;
    esac
    expect_eq "root's vdr keeps the store for '${address:0:12}'" "$before" "$(stored)"
  done
}

if ! start_polkit; then
  echo "SKIPPED: polkit through pkexec: this namespace's own system bus and polkitd did not" \
    "start: $(cat "$work/dbus.log" "$work/polkitd.log" 2>/dev/null)"
  exit 0
fi
check_action
status=0
refusal=$("$launcher" --help 2>&1) || status=$?
expect_eq "the launcher refuses arguments" \
  "2:vdr-launcher: não aceita argumentos; abre a janela do vdr." "$status:$refusal"
if [ -n "${DISPLAY:-}" ]; then
  check_menu_flow
else
  echo "SKIPPED: the window and polkit's agent: no DISPLAY"
fi
check_refusals
finish
