#!/usr/bin/env bash
# KEST's MSI into a folder of the administrator's choice (INSTALLDIR), under
# Wine, in a fresh 32-bit prefix of its own: the files, the shortcut's target
# and working folder go there and the seeder runs from there; installing
# again and upgrading stay there without being told; uninstalling removes it
# all from there and forgets the folder, and leaves the address.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 msi=$2 newer_msi=$3 payload=$4 read_value=$5

wine_enter_prefix "$template"
source "$here/msi.sh"
wine_native_dlls "$payload/bin" vdr.exe
chosen_dir=$WINEPREFIX/drive_c/Programas/KEST

expect_only_in_chosen_folder() {  # what
  expect_payload_installed "$1" "$payload" "$chosen_dir"
  expect_equal "$1: nothing in Program Files" no "$([ -e "$program_dir" ] && echo yes || echo no)"
  expect_shortcut "$1" 'C:\Programas\KEST'
}

msi /i "$msi" 'INSTALLDIR=C:\Programas\KEST'
expect_msi_status "INSTALLDIR" 0
expect_only_in_chosen_folder "INSTALLDIR"
expect_server "INSTALLDIR: the default address" localhost

msi /i "$msi"
expect_msi_status "installing again" 0
expect_only_in_chosen_folder "installing again"

msi /i "$newer_msi"
expect_msi_status "newer version" 0
expect_only_in_chosen_folder "newer version"

msi /x "$newer_msi"
expect_msi_status "uninstall" 0
expect_nothing_installed "uninstall" "$chosen_dir"
status=0
wine_run reg query 'HKLM\SOFTWARE\vandrel\kest' /v InstallDir </dev/null >/dev/null 2>&1 || status=$?
expect_equal "uninstall: the folder forgotten (reg query finds no InstallDir)" 1 "$status"
expect_server "uninstall: the address stays" localhost

finish_checks
