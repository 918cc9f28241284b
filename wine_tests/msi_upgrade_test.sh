#!/usr/bin/env bash
# KEST's MSIs replacing one another under Wine, in a fresh 32-bit prefix of
# its own: a newer version refused, or failing during its installation,
# leaves the installed one as it was, and one failing after its store puts
# the address back as it was (or its absence); another build of the same
# version (the site's package) replaces the installed one, and the next build
# (build numbers one higher) puts its vdr.exe and kest_conf.exe in place; a
# newer version replaces them all, an older one is refused; one product is
# installed at any time, and the address stored stays unless the package
# brings one. Uninstalling the last leaves nothing but the address.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 msi=$2 site_msi=$3 site_server=$4 newer_msi=$5 newer_version=$6 version=$7
payload=$8 read_value=$9 next_build_msi=${10} next_build_payload=${11}

wine_enter_prefix "$template"
source "$here/msi.sh"
wine_native_dlls "$payload/bin" vdr.exe

# A newer version that fails after its store: its seeder, the next step that
# changes the machine, stood in for by a program that does not exist.
cp "$newer_msi" "$wine_dir/failing-after-store.msi"
msibuild "$wine_dir/failing-after-store.msi" \
  -q "UPDATE CustomAction SET Target = 'C:\nada\kest_conf.exe' WHERE Action = 'SeedServerAddressCommand'"

msi /i "$wine_dir/failing-after-store.msi" SERVER=novo.example
expect_msi_status "failing after the store, nothing installed: fails" "$msi_failed"
expect_no_server "failing after the store, nothing installed: no address, as before"
status=0
wine_run reg query "HKLM\\$server_key" </dev/null >/dev/null 2>&1 || status=$?
expect_equal "failing after the store, nothing installed: no key, as before" 1 "$status"
status=0
wine_run reg query 'HKLM\SOFTWARE\vandrel' </dev/null >/dev/null 2>&1 || status=$?
expect_equal "failing after the store, nothing installed: no key above it either" 1 "$status"
expect_nothing_installed "failing after the store, nothing installed" "$program_dir"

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
msi /i "$wine_dir/failing-after-store.msi" SERVER=novo.example
expect_msi_status "newer version failing after the store: fails" "$msi_failed"
expect_equal "newer version failing after the store: the installed version stays" "$version" \
  "$(installed_versions)"
expect_server "newer version failing after the store: the address as before" guardado.example

# The same package without its rollback step keeps the new address: the
# failure comes after the store, and Wine's rollback alone leaves it.
cp "$wine_dir/failing-after-store.msi" "$wine_dir/unrolled.msi"
msibuild "$wine_dir/unrolled.msi" -q "DELETE FROM InstallExecuteSequence WHERE Action = 'RestoreServerAddress'"
msi /i "$wine_dir/unrolled.msi" SERVER=novo.example
expect_msi_status "without the rollback step: fails" "$msi_failed"
expect_server "without the rollback step: the new address stays" novo.example

# Failing after the files, Wine's rollback removes the installed version's
# files too (Windows puts them back): a repair brings them back.
msi /i "$msi" REINSTALL=ALL REINSTALLMODE=amus
expect_msi_status "repair" 0
wine_run "$program_dir/bin/vdr.exe" guardado.example </dev/null >/dev/null 2>&1
expect_kept "repaired after the failures"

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

# Two builds of this version: the next one's programs replace the first's.
msi /i "$msi"
expect_msi_status "this build" 0
expect_payload_installed "this build" "$payload" "$program_dir"
msi /i "$next_build_msi"
expect_msi_status "next build" 0
expect_equal "next build: one product, the same version" "$version" "$(installed_versions)"
expect_server "next build: the address stays" guardado.example
for program in vdr.exe kest_conf.exe; do
  if cmp -s "$payload/bin/$program" "$next_build_payload/bin/$program"; then
    fail "next build: $program differs from the installed one's"
  fi
  expect_same_bytes "next build: its $program in place" "$next_build_payload/bin/$program" \
    "$program_dir/bin/$program"
done
expect_payload_installed "next build" "$next_build_payload" "$program_dir"
msi /x "$next_build_msi"
expect_msi_status "next build: uninstall" 0
expect_nothing_installed "next build: uninstall" "$program_dir"

finish_checks
