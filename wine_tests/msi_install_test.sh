#!/usr/bin/env bash
# KEST's MSI under Wine, in a fresh 32-bit prefix of its own: a silent install
# puts every file of the install tree under C:\Program Files\KEST, the Start
# menu's shortcut, the default address and the entry in Add/Remove Programs
# with its folder; vdr.exe started from the installed
# bin\ stores another; installing again keeps it; a silent uninstall removes
# the files, the folders and the shortcut and leaves the address.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 msi=$2 version=$3 payload=$4 read_value=$5

wine_enter_prefix "$template"
source "$here/msi.sh"
wine_native_dlls "$payload/bin" vdr.exe
windows_dir='C:\Program Files\KEST'

expect_no_server "fresh prefix"
expect_nothing_installed "fresh prefix" "$program_dir"

msi /i "$msi"
expect_msi_status "install" 0
expect_payload_installed "install" "$payload" "$program_dir"
expect_equal "install: the icon at ..\\lib\\kest\\images\\kest.ico from bin\\" yes \
  "$([ -f "$program_dir/bin/../lib/kest/images/kest.ico" ] && echo yes || echo no)"
expect_shortcut "install" "$windows_dir"
expect_server "install: the default address" localhost
expect_equal "install: one product, this version" "$version" "$(installed_versions)"
expect_equal "install: Add/Remove Programs" "$(printf '%s\n' 'DisplayName=KEST' \
  "DisplayVersion=$version" 'InstallLocation=C:\Program Files\KEST\' 'Publisher=vandrel')" \
  "$(arp_values DisplayName DisplayVersion InstallLocation Publisher | sort)"

# As the shortcut starts it: in bin\.
status=0
(cd "$program_dir/bin" && wine_run "$windows_dir\\bin\\vdr.exe" servidor.exemplo.com.br \
  </dev/null >"$wine_dir/out" 2>&1) || status=$?
expect_equal "vdr.exe from bin\\: exit status and output" "0:" "$status:$(cat "$wine_dir/out")"
expect_server "vdr.exe from bin\\" servidor.exemplo.com.br

msi /i "$msi"
expect_msi_status "installing again" 0
expect_server "installing again: the address stays" servidor.exemplo.com.br
expect_payload_installed "installing again" "$payload" "$program_dir"
expect_equal "installing again: one product" "$version" "$(installed_versions)"

msi /x "$msi"
expect_msi_status "uninstall" 0
expect_nothing_installed "uninstall" "$program_dir"
expect_server "uninstall: the address stays" servidor.exemplo.com.br
expect_equal "uninstall: reg query" \
  "$(printf '\r\nHKEY_LOCAL_MACHINE\\%s\r\n    server    REG_SZ    servidor.exemplo.com.br\r\n\r\n' "$server_key")" \
  "$(wine_output wine_run reg query "HKLM\\$server_key")"

finish_checks
