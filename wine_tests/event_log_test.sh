#!/usr/bin/env bash
# The Application event log's records of each change of the address, under
# Wine, in a 32-bit prefix of its own. Wine's event log keeps nothing: it
# writes each ReportEventW, its type, id and strings, to its debug channels
# (advapi's fixme, eventlog), which is where the test reads them. A refused
# store of vdr.exe gives event 1001 (information), kest_conf.exe's seeding,
# the MSI's store and vdr.exe's event 1000 (warning), with the program, the
# account that asked (for the MSI, the one that started the installation:
# here, as under Wine everything, the prefix's user), the value before and
# after and the outcome; the MSI registers the
# source KEST with kest_conf.exe as its message file, whose messages read as
# docs/windows.md gives them, and uninstalling removes the source.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 msi=$2 payload=$3 read_value=$4 event_message=$5 volatile_key=$6

wine_enter_prefix "$template"
source "$here/msi.sh"
wine_native_dlls "$payload/bin" vdr.exe
windows_dir='C:\Program Files\KEST'
source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\KEST'
events_debug='-all,+eventlog,fixme+advapi'

# The events in Wine's debug output, one a line: type, id and the strings as
# Wine writes them (L"…", a backslash or quote escaped with a backslash).
events() {  # file
  awk '/:advapi:ReportEventW / { if (event != "") print event; split($0, f, ",");
                                 event = f[2] " " f[4]; next }
       /:eventlog:ReportEventW / { sub(/^.*:eventlog:ReportEventW /, ""); event = event " " $0 }
       END { if (event != "") print event }' "$1" | tr -d '\r'
}

run_logged() {  # command...: its events in $wine_dir/events, its status in $status
  status=0
  WINEDEBUG=$events_debug "$@" </dev/null >"$wine_dir/run.out" 2>&1 || status=$?
  events "$wine_dir/run.out" >"$wine_dir/events"
}

account=$(wine_output wine_run cmd /c 'echo %USERDOMAIN%\%USERNAME%' | tr -d '\r\n')
shown_account="L\"${account//\\/\\\\}\""
changed='0x0002 0x000003e8'    # EVENTLOG_WARNING_TYPE, event 1000
unchanged='0x0004 0x000003e9'  # EVENTLOG_INFORMATION_TYPE, event 1001

# Below a volatile key no lasting key can be made: the store is refused.
wine_run "$volatile_key" 'SOFTWARE\vandrel\kest' </dev/null >/dev/null 2>&1
run_logged wine_run "$payload/bin/vdr.exe" recusado.example
expect_equal "refused vdr.exe: exit status" 1 "$status"
expect_equal "refused vdr.exe: one event 1001, the value kept, the one asked" \
  "$unchanged L\"vdr\" $shown_account L\"nenhum\" L\"\\\"recusado.example\\\"\" L\"recusado, " \
  "$(sed 's/\(L"recusado, \).*/\1/' "$wine_dir/events")"
wine_stop
wine_start  # the volatile key goes with the server

run_logged wine_run "$payload/bin/kest_conf.exe"
expect_equal "kest_conf.exe seeding: exit status" 0 "$status"
expect_equal "kest_conf.exe seeding: one event 1000" \
  "$changed L\"kest_conf\" $shown_account L\"nenhum\" L\"\\\"localhost\\\"\" L\"gravado\"" \
  "$(cat "$wine_dir/events")"
run_logged wine_run "$payload/bin/kest_conf.exe"
expect_equal "kest_conf.exe on the existing key: no event" "" "$(cat "$wine_dir/events")"

expect_equal "before the installation: no source" 1 \
  "$(wine_run reg query "$source_key" </dev/null >/dev/null 2>&1; echo $?)"
WINEDEBUG=$events_debug msi /i "$msi" SERVER=servidor.exemplo
events "$wine_dir/msiexec.out" >"$wine_dir/events"
expect_msi_status "install with SERVER" 0
expect_server "install with SERVER" servidor.exemplo
# kest_conf.exe then finds the key and changes nothing.
expect_equal "install with SERVER: the MSI's store, one event 1000" \
  "$changed L\"kest.msi\" $shown_account L\"\\\"localhost\\\"\" L\"\\\"servidor.exemplo\\\"\" L\"gravado\"" \
  "$(cat "$wine_dir/events")"
expect_equal "install: the source KEST, kest_conf.exe its message file" \
  "$(printf '\r\nHKEY_LOCAL_MACHINE\\%s\r\n    EventMessageFile    REG_SZ    %s\r\n    TypesSupported    REG_DWORD    0x7\r\n\r\n' \
    "${source_key#HKLM\\}" "$windows_dir\\bin\\kest_conf.exe")" \
  "$(wine_output wine_run reg query "$source_key")"

message_file="$windows_dir\\bin\\kest_conf.exe"
expect_equal "event 1000 as Event Viewer shows it" \
  "O endereço do servidor do KEST (HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0, valor server) foi alterado por vdr a pedido de $account. Antes: \"a\". Depois: \"b\". Resultado: gravado." \
  "$(wine_output wine_run "$event_message" "$message_file" 1000 vdr "$account" '"a"' '"b"' gravado | tr -d '\r')"
expect_equal "event 1001 as Event Viewer shows it" \
  "O endereço do servidor do KEST (HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0, valor server) não foi alterado por vdr a pedido de $account. Continua: \"a\". Pedido: \"b\". Resultado: recusado, motivo." \
  "$(wine_output wine_run "$event_message" "$message_file" 1001 vdr "$account" '"a"' '"b"' 'recusado, motivo' | tr -d '\r')"

# The value's own backslash is shown as \x5C: it cannot pass for an escape.
run_logged wine_run "$program_dir/bin/vdr.exe" 'outro\x.example'
expect_equal "installed vdr.exe ADDRESS: exit status" 0 "$status"
expect_equal "installed vdr.exe ADDRESS: one event 1000" \
  "$changed L\"vdr\" $shown_account L\"\\\"servidor.exemplo\\\"\" L\"\\\"outro\\\\x5Cx.example\\\"\" L\"gravado\"" \
  "$(cat "$wine_dir/events")"

msi /x "$msi"
expect_msi_status "uninstall" 0
expect_equal "uninstall: the source is gone" 1 \
  "$(wine_run reg query "$source_key" </dev/null >/dev/null 2>&1; echo $?)"
expect_server "uninstall: the address stays" 'outro\x.example'

finish_checks
