#!/usr/bin/env bash
# KEST's MSIs replacing one another under Wine, in a fresh 32-bit prefix of
# its own: a newer version refused, or failing at its end, leaves the
# installed one as it was; another build of the same version (the site's package) replaces
# the installed one, a newer version replaces both, an older one is refused;
# one product is installed at any time, and the address stored stays unless
# the package brings one. Uninstalling the last leaves nothing but the address.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 msi=$2 site_msi=$3 site_server=$4 newer_msi=$5 newer_version=$6 version=$7
payload=$8 read_value=$9

wine_enter_prefix "$template"
source "$here/msi.sh"
wine_native_dlls "$payload/bin" vdr.exe

msi /i "$msi"
expect_msi_status "first install" 0
expect_server "first install" localhost
wine_run "$program_dir/bin/vdr.exe" guardado.example </dev/null >/dev/null 2>&1

# The installed version stays as it was, and works.
expect_kept() {  # what
  expect_equal "$1: the installed version stays" "$version" "$(installed_versions)"
  expect_payload_installed "$1" "$payload" "$program_dir"
  expect_shortcut "$1" 'C:\Program Files\KEST'
  expect_server "$1: the address stays" guardado.example
  local status=0
  wine_run "$program_dir/bin/vdr.exe" guardado.example </dev/null >/dev/null 2>&1 || status=$?
  expect_equal "$1: the installed vdr.exe still stores" 0 "$status"
}

# A newer version refused at once, and one whose store fails during the
# installation (a copy that hands its store a blank address, which it
# refuses): neither removes the installed one.
msi /i "$newer_msi" "SERVER= "
expect_msi_status "newer version, blank SERVER: refused" "$msi_failed"
expect_kept "newer version, blank SERVER"
cp "$newer_msi" "$wine_dir/failing.msi"
msibuild "$wine_dir/failing.msi" -q "UPDATE CustomAction SET Target = ' ' WHERE Action = 'StoreServerAddressCommand'"
msi /i "$wine_dir/failing.msi" SERVER=novo.example
if [ "$msi_status" -ne 0 ]; then
  pass "newer version whose store fails: fails (status $msi_status)"
else
  fail "newer version whose store fails: fails" "status 0"
fi
expect_kept "newer version whose store fails"

msi /i "$site_msi"
expect_msi_status "same version, another build" 0
expect_equal "same version, another build: replaces the installed one" "$version" "$(installed_versions)"
expect_server "same version, another build: its address" "$site_server"
expect_payload_installed "same version, another build" "$payload" "$program_dir"

wine_run "$program_dir/bin/vdr.exe" guardado.example </dev/null >/dev/null 2>&1
msi /i "$newer_msi"
expect_msi_status "newer version" 0
expect_equal "newer version: replaces the installed one" "$newer_version" "$(installed_versions)"
expect_server "newer version: the address stays" guardado.example
expect_payload_installed "newer version" "$payload" "$program_dir"
expect_shortcut "newer version" 'C:\Program Files\KEST'

msi /i "$msi"
expect_msi_status "older version: refused" "$msi_failed"
expect_equal "older version: the newer stays" "$newer_version" "$(installed_versions)"
expect_payload_installed "older version" "$payload" "$program_dir"

msi /x "$newer_msi"
expect_msi_status "uninstall" 0
expect_nothing_installed "uninstall" "$program_dir"
expect_server "uninstall: the address stays" guardado.example

finish_checks
