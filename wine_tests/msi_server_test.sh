#!/usr/bin/env bash
# The server address given to KEST's MSI, under Wine, in a fresh 32-bit prefix
# of its own, on an X server of its own (with_xvfb.sh): SERVER=ADDRESS stores
# exactly what `vdr.exe ADDRESS` stores, quotes and backslashes included; what
# the address rule refuses (blank, a leading hyphen, a help switch, a control
# character, one outside code page 1252, too long) is refused at once, with
# the reason in the log, nothing installed and no window shown, msiexec
# started as a deployment tool starts it; a store that fails ends the installation with
# an error and no window; a site's package (built with KEST_MSI_SERVER)
# stores its own address unless SERVER says otherwise.
set -euo pipefail
here=$(dirname "$0")
display=$DISPLAY
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 msi=$2 read_value=$3 launcher=$4 volatile_key=$5 payload=$6
shift 6  # then pairs of a site's package and its address

export DISPLAY=$display  # a window shown would be seen there
wine_enter_prefix "$template"
source "$here/msi.sh"
wine_native_dlls "$payload/bin" vdr.exe
scratch=$wine_dir
vdr='C:\Program Files\KEST\bin\vdr.exe'
log='C:\kest-install.log'

expect_refused() {  # what
  expect_msi_status "$1: refused" "$msi_failed"
  expect_nothing_installed "$1" "$program_dir"
  expect_no_server "$1"
}

# The address table every way in shares (config_key/tests/server_addresses.txt):
# what the rule refuses is refused before anything changes, with the reason
# in the log, in the words the package's shell rule also gives; what it
# accepts is stored below, as vdr.exe stores it.
source "$here/../packaging/debian/stored-server.sh"
table_address() {  # count text: the table's text, its escapes read, repeated
  local once
  once=$(printf '%b.' "$2")
  once=${once%.}
  address=""
  for ((i = 0; i < $1; i++)); do address+=$once; done
}
accepted=()
while IFS='|' read -r verdict count text; do
  case $verdict in '' | '#'* | not-utf8) continue ;; esac  # UTF-16 carries no bytes
  table_address "$count" "$text"
  if [ "$verdict" = accepted ]; then
    accepted+=("$address")  # stored below, as vdr.exe stores it
    continue
  fi
  if printf '%s' "$address" | iconv -f UTF-8 -t CP1252 >/dev/null 2>&1; then
    msi_unattended "$launcher" /i "$msi" "SERVER=$address" /l*v "$log"
  else  # launcher.exe's ANSI command line could not carry it: from Wine's, in UTF-16
    msi_windows=""
    msi /i "$msi" "SERVER=$address" /l*v "$log"
  fi
  what="SERVER=$(printf '%q' "${address:0:40}") ($verdict)"
  expect_refused "$what"
  expect_no_window "$what"
  expect_in_log "$what" "$log" \
    "KEST: O endereço do servidor (SERVER) $(server_address_refusal "$address")."
done <"$here/../config_key/tests/server_addresses.txt"

# A store that fails (below a volatile key no lasting key can be made) fails
# the installation, with the reason in the log and no window.
wine_run "$volatile_key" 'SOFTWARE\vandrel\kest' </dev/null >/dev/null 2>&1
msi_unattended "$launcher" /i "$msi" SERVER=kest.example /l*v "$log"
expect_refused "a failing store"
expect_no_window "a failing store"
expect_in_log "a failing store" "$log" 'KEST: Não foi possível gravar o endereço do servidor: '

wine_stop
wine_start  # the volatile key goes with the server

is_ascii() {  # text
  [ -z "$(printf '%s' "$1" | LC_ALL=C tr -d '\000-\177')" ]
}

# Wine's msiexec drops quotes from its command line, and keeps the backslash
# that launcher.exe doubles before a closing quote: copies of the package hold
# such addresses in SERVER's default instead.
# Each copy is a product of its own, which replaces the installed one.
with_default() {  # name address: a copy of the package with that SERVER
  local product
  product=$(tr a-z A-Z </proc/sys/kernel/random/uuid)
  cp "$msi" "$scratch/$1.msi"
  msibuild "$scratch/$1.msi" -q "INSERT INTO Property (Property, Value) VALUES ('SERVER', '$2')" \
    -q "UPDATE Property SET Value = '{$product}' WHERE Property = 'ProductCode'"
  echo "$scratch/$1.msi"
}
addresses=(kest.example 'a"b' '"entre aspas"' 'a\"b\\' 10.0.0.7:8080 'servidor com espaço'
  servidor-ação.example 'a\b' 'servidor\' '[ProgramFilesFolder]' '%WINDIR%' a- '€uro‰'
  'a$(var.Version)b' '/servidor' "${accepted[@]}")
for address in "${addresses[@]}"; do
  if [[ $address == *'"'* || $address == *'\' ]]; then
    msi_unattended "$launcher" /i "$(with_default quoted "$address")"
  else
    msi_unattended "$launcher" /i "$msi" "SERVER=$address"
  fi
  expect_msi_status "SERVER=$address" 0
  expect_no_window "SERVER=$address"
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

# Sites' packages: each its address, stored as vdr.exe stores it, or the one given.
while (($# >= 2)); do
  site_msi=$1 site_server=$2
  shift 2
  msi_unattended "$launcher" /i "$site_msi"
  expect_msi_status "site package $site_server" 0
  expect_no_window "site package $site_server"
  read_server "$scratch/from-msi" || true
  wine_run "$vdr" "$site_server" </dev/null >/dev/null 2>&1 || true
  read_server "$scratch/from-vdr" || true
  expect_same_bytes "site package $site_server: its address, as vdr.exe stores it" \
    "$scratch/from-vdr" "$scratch/from-msi"
  msi /i "$site_msi" SERVER=outro.example
  expect_msi_status "site package $site_server with SERVER" 0
  expect_server "site package $site_server with SERVER: the one given" outro.example
  msi /x "$site_msi"
  expect_msi_status "site package $site_server: uninstall" 0
  expect_nothing_installed "site package $site_server: uninstall" "$program_dir"
done

# The watch sees a window when there is one: vdr.exe's own, started the same way.
wine_run "$launcher" explorer "$(wine_path "$payload/bin/vdr.exe")" \
  </dev/null >/dev/null 2>&1 &
window_program=$!
seen=""
for _ in $(seq 100); do
  seen=$(visible_windows)
  [ -z "$seen" ] || break
  sleep 0.1
done
expect_equal "the watch: vdr.exe's window seen" yes "$([ -n "$seen" ] && echo yes || echo no)"
wine_server -k
wait "$window_program" || true

finish_checks
