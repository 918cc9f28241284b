#!/usr/bin/env bash
# The server address given to KEST's MSI, under Wine, in a fresh 32-bit prefix
# of its own: SERVER=ADDRESS stores exactly what `vdr.exe ADDRESS` stores; an
# address that vdr.exe would not take as one address is refused before
# anything is installed; a site's package (built with KEST_MSI_SERVER) stores
# its own address unless SERVER says otherwise.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 msi=$2 site_msi=$3 site_server=$4 read_value=$5

wine_enter_prefix "$template"
source "$here/msi.sh"
scratch=$wine_dir
vdr='C:\Program Files\KEST\bin\vdr.exe'

expect_refused() {  # what
  expect_msi_status "$1: refused" "$msi_failed"
  expect_nothing_installed "$1" "$program_dir"
  expect_no_server "$1"
}

# A leading hyphen makes an option of it (GTK's, or --help, which stores
# nothing); a backslash at the end would quote the closing quote.
for address in -x --help --sync 'servidor\'; do
  msi /i "$msi" "SERVER=$address"
  expect_refused "SERVER=$address"
done
# Wine's msiexec drops quotes from its command line: a copy of the package
# holds one in SERVER's default instead.
cp "$msi" "$scratch/quote.msi"
msibuild "$scratch/quote.msi" -q "INSERT INTO Property (Property, Value) VALUES ('SERVER', 'a\"b')"
msi /i "$scratch/quote.msi"
expect_refused 'SERVER=a"b'

is_ascii() {  # text
  [ -z "$(printf '%s' "$1" | LC_ALL=C tr -d '\000-\177')" ]
}

addresses=(kest.example 10.0.0.7:8080 'servidor com espaço' servidor-ação.example
  'a\b' '[ProgramFilesFolder]' '%WINDIR%' a-)
for address in "${addresses[@]}"; do
  msi /i "$msi" "SERVER=$address"
  expect_msi_status "SERVER=$address" 0
  read_server "$scratch/from-msi" || true
  # What vdr.exe stores of the same argument, over another value.
  wine_run reg add "HKLM\\$server_key" /v server /d other /f </dev/null >/dev/null 2>&1
  wine_run "$vdr" "$address" </dev/null >/dev/null 2>&1 || true
  read_server "$scratch/from-vdr" || true
  expect_same_bytes "SERVER=$address: stored as vdr.exe stores it" \
    "$scratch/from-vdr" "$scratch/from-msi"
  if is_ascii "$address"; then
    expect_server "SERVER=$address" "$address"
  fi
done
msi /x "$msi"
expect_msi_status "uninstall" 0

# A site's package: its address, or the one given.
msi /i "$site_msi"
expect_msi_status "site package" 0
expect_server "site package: its address" "$site_server"
msi /i "$site_msi" SERVER=outro.example
expect_msi_status "site package with SERVER" 0
expect_server "site package with SERVER: the one given" outro.example
msi /x "$site_msi"
expect_msi_status "site package: uninstall" 0
expect_nothing_installed "site package: uninstall" "$program_dir"

finish_checks
