#!/usr/bin/env bash
# The menu entry's way to the window, through polkit for real: in a private
# mount and PID namespace of its own (its own system bus and polkitd, the
# installed action in polkit's actions folder, an empty machine store), polkit
# knows the action as installed, and pkexec starts the launcher, which opens the
# window with its icon from the installed bin/ and stores what is typed in the
# machine store. Nothing of it outlives the namespace. Without the rights to
# make one (root, and a system that allows it), it says so and is skipped.
# With DISPLAY set the window is checked too.
set -uo pipefail
prefix=${1:?usage: polkit_test.sh PREFIX}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"

readonly POLKIT_ACTIONS=/usr/share/polkit-1/actions
readonly MACHINE_STORE=/var/lib/winreg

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
ACTION=$(polkit_action_id "$prefix")
work=$(mktemp -d /tmp/kest-polkit-XXXXXX)
changes=$work/var-lib-changes
leave() {
  umount -l /var/lib "$changes" 2>/dev/null
  rm -rf "$work"
}
trap leave EXIT

# The namespace's own: a system bus, the installed action where polkitd reads
# actions, and /var/lib with changes kept aside, where the programs pkexec
# starts (without WINREG_DIR) find an empty machine store.
start_polkit() {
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
  expect_eq "polkit: an active session authenticates as administrator, kept a while" \
    auth_admin_keep "$(field 'implicit active')"
  expect_eq "polkit: an inactive session authenticates as administrator" \
    auth_admin "$(field 'implicit inactive')"
  expect_eq "polkit: any other authenticates as administrator" auth_admin "$(field 'implicit any')"
  expect_eq "polkit: the action runs the launcher only" \
    "org.freedesktop.policykit.exec.path -> $launcher" \
    "$(field annotation | grep '^org.freedesktop.policykit.exec.path')"
  expect_eq "polkit: the launcher may use the display" \
    "org.freedesktop.policykit.exec.allow_gui -> true" \
    "$(field annotation | grep '^org.freedesktop.policykit.exec.allow_gui')"
}

# pkexec refuses to run for a process whose parent is PID 1, which this shell is.
pkexec_from_child() {  # arguments...
  sh -c 'pkexec "$@"; exit $?' pkexec "$@"
}

check_window_through_pkexec() {
  local window pid address=servidor.polkit.exemplo
  pkexec_from_child "$launcher" >"$work/vdr.log" 2>&1 &
  window=$(timeout 15 xdotool search --sync --onlyvisible --name '^VDR$' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then
    fail "pkexec did not open the VDR window: $(cat "$work/vdr.log")"
    return
  fi
  pid=$(xdotool getwindowpid "$window")
  expect_eq "pkexec runs vdr as root" 0 "$(stat -c %u "/proc/$pid")"
  expect_eq "vdr started through pkexec works in the installed bin/" "$prefix/bin" \
    "$(readlink "/proc/$pid/cwd")"
  wait_for_icon "$window" "the window started through pkexec"
  xdotool windowfocus --sync "$window" type --delay 20 "$address"
  xdotool key --delay 20 alt+o
  for _ in $(seq 100); do
    [ -d "/proc/$pid" ] || break
    sleep 0.1
  done
  expect_eq "Confirmar in the window started through pkexec stores into the machine store" \
    "$address" "$(env -u WINREG_DIR "$prefix/bin/reg" query "$KEY" /v server 2>&1 |
      sed -n 's/^    server    REG_SZ    //p')"
}

if ! start_polkit; then
  echo "SKIPPED: polkit through pkexec: this namespace's own system bus and polkitd did not" \
    "start: $(cat "$work/dbus.log" "$work/polkitd.log" 2>/dev/null)"
  exit 0
fi
check_action
status=0
refusal=$(pkexec_from_child "$launcher" --help 2>&1) || status=$?
expect_eq "the launcher refuses arguments, which the action does not cover" \
  "2:vdr-launcher: não aceita argumentos; abre a janela do vdr." "$status:$refusal"
if [ -n "${DISPLAY:-}" ]; then
  check_window_through_pkexec
else
  echo "SKIPPED: the window through pkexec: no DISPLAY"
fi
finish
