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
source "$(dirname "$0")/machine.sh"
reg=/usr/bin/reg
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
take_machine package_install_test.sh

run_logged "apt-get install of the package" \
  env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$package"
if ! installed; then
  fail "the package is not installed"
  finish
fi
expect_eq "store folder" "755 root root" "$(stat -c '%a %U %G' "$STORE")"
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

before_removal=$(md5sum <"$STORE_FILE")
run_logged "dpkg -r kest" dpkg -r kest
if [ -e /usr/bin/vdr ]; then fail "/usr/bin/vdr left after removal"; else pass "the programs go with the package"; fi
expect_eq "removing leaves the store as it was" "$before_removal" "$(md5sum <"$STORE_FILE" 2>&1)"
expect_eq "after removal dpkg keeps what purging acts on" "deinstall ok config-files" \
  "$(dpkg-query -W -f='${Status}' kest 2>&1)"
run_logged "install again after removal" dpkg -i "$package"
expect_eq "installing again finds the address" "servidor.ci.exemplo" "$(stored_server "$reg")"
before_purge=$(md5sum <"$STORE_FILE")
run_logged "apt-get remove kest" env DEBIAN_FRONTEND=noninteractive apt-get remove -y kest
run_logged "apt-get purge kest after remove" env DEBIAN_FRONTEND=noninteractive apt-get purge -y kest
if dpkg-query -W kest >/dev/null 2>&1; then fail "dpkg still knows kest after purging"; else pass "purged"; fi
expect_eq "purging leaves the store as it was too" "$before_purge" "$(md5sum <"$STORE_FILE" 2>&1)"
expect_eq "store folder after purging" "755 root root" "$(stat -c '%a %U %G' "$STORE")"
finish
