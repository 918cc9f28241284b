#!/usr/bin/env bash
# Installs the package on this machine for real and uses it as an
# administrator would: installing seeds the default, vdr stores another
# address, reinstalling keeps it, unprivileged users read but cannot change
# it, the menu entry's launcher opens the window with its icon (through pkexec
# where polkit can be run privately), and removing or purging
# the package leaves the store in place. It changes the machine, so it runs
# as root only; afterwards the package is gone and /var/lib/winreg is as it
# was before.
set -uo pipefail
package=$(realpath "${1:?usage: package_install_test.sh PACKAGE.deb}")
source "$(dirname "$0")/checks.sh"

store=/var/lib/winreg
store_file=$store/HKEY_LOCAL_MACHINE.sqlite3
backup=$store.before-package-test
reg=/usr/bin/reg
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
installed() { dpkg-query -W -f='${Status}' kest 2>/dev/null | grep -q 'install ok installed'; }

if [ "$(id -u)" -ne 0 ]; then
  echo "package_install_test.sh: needs root (it installs the package)" >&2
  exit 1
fi
if dpkg-query -W kest >/dev/null 2>&1; then
  echo "package_install_test.sh: kest is already on this machine; remove it first (dpkg --purge kest)" >&2
  exit 1
fi
if [ -e "$backup" ]; then
  echo "package_install_test.sh: $backup exists; move it back to $store first" >&2
  exit 1
fi

work=$(mktemp -d /tmp/kest-package-install-XXXXXX)
restore_machine() {
  stop_xvfb
  dpkg --purge kest >/dev/null 2>&1
  rm -rf "$store"
  if [ -e "$backup" ]; then mv "$backup" "$store"; fi
  rm -rf "$work"
}
trap restore_machine EXIT
# The machine's own store waits aside, so the package meets a machine without one.
if [ -e "$store" ]; then mv "$store" "$backup"; fi
unset WINREG_DIR DISPLAY

run_logged() {  # what, command...
  local what=$1
  shift
  if "$@" >"$work/log" 2>&1; then
    pass "$what"
  else
    cat "$work/log" >&2
    fail "$what"
  fi
}

run_logged "apt-get install of the package" \
  env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package"
if ! installed; then
  fail "the package is not installed"
  finish
fi
expect_eq "store folder" "755 root root" "$(stat -c '%a %U %G' "$store")"
expect_eq "installing seeds the default" "localhost" "$(stored_server "$reg")"

expect_eq "vdr ADDRESS exits with 0" "0" "$(/usr/bin/vdr servidor.ci.exemplo >/dev/null 2>&1; echo "$?")"
expect_eq "vdr stores the address" "servidor.ci.exemplo" "$(stored_server "$reg")"

expect_eq "any user reads the address" "servidor.ci.exemplo" "$(as_nobody "$reg" query "$KEY" /v server |
  sed -n 's/^    server    REG_SZ    //p')"
denied=$(as_nobody /usr/bin/vdr outro.exemplo 2>&1)
expect_eq "vdr without root rights exits with 1" "1" "$(as_nobody /usr/bin/vdr outro.exemplo >/dev/null 2>&1; echo "$?")"
case "$denied" in
  *"acesso negado"*) pass "vdr without root rights says why" ;;
  *) fail "message of vdr without root rights: $denied" ;;
esac
expect_eq "without root rights nothing changes" "servidor.ci.exemplo" "$(stored_server "$reg")"

run_logged "reinstall with dpkg -i" dpkg -i "$package"
expect_eq "reinstalling keeps the address" "servidor.ci.exemplo" "$(stored_server "$reg")"

if start_xvfb "$work"; then
  check_window_from_launcher /usr/lib/kest/vdr-launcher
fi
bash "$(dirname "$0")/polkit_test.sh" /usr || fail "polkit through pkexec"
stop_xvfb

before_removal=$(md5sum <"$store_file")
run_logged "dpkg -r kest" dpkg -r kest
if [ -e /usr/bin/vdr ]; then fail "/usr/bin/vdr left after removal"; else pass "the programs go with the package"; fi
expect_eq "removing leaves the store as it was" "$before_removal" "$(md5sum <"$store_file" 2>&1)"
run_logged "install again after removal" dpkg -i "$package"
expect_eq "installing again finds the address" "servidor.ci.exemplo" "$(stored_server "$reg")"
before_purge=$(md5sum <"$store_file")
run_logged "dpkg --purge kest" dpkg --purge kest
if dpkg-query -W kest >/dev/null 2>&1; then fail "dpkg still knows kest after purging"; else pass "purged"; fi
expect_eq "purging leaves the store as it was too" "$before_purge" "$(md5sum <"$store_file" 2>&1)"
expect_eq "store folder after purging" "755 root root" "$(stat -c '%a %U %G' "$store")"
finish
