#!/usr/bin/env bash
# kest_conf.exe under Wine, in a fresh 32-bit prefix of its own: it seeds the
# default address into a new key and leaves an existing key exactly as it is.
# What it wrote is read back by a second program through the registry API, by
# Wine's own reg.exe and from the registry file Wine keeps on disk.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/registry-file.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 kest_conf=$2 read_value=$3 write_server=$4

key='SOFTWARE\vandrel\kest\1.0.0'

# Declared, Windows never redirects its writes to a user's VirtualStore.
if grep -aq '<requestedExecutionLevel level="asInvoker"' "$kest_conf"; then
  pass "kest_conf.exe runs with its user's rights (asInvoker)"
else
  fail "kest_conf.exe runs with its user's rights (asInvoker)" "no such manifest in $kest_conf"
fi

wine_enter_prefix "$template"
scratch=$wine_dir

run_kest_conf() {  # it runs without input, prints nothing and ends with status 0
  local status=0
  wine_run "$kest_conf" </dev/null >"$scratch/out" 2>&1 || status=$?
  expect_equal "$1: kest_conf exit status" 0 "$status"
  expect_equal "$1: kest_conf prints nothing" "" "$(cat "$scratch/out")"
}

reg() {  # Wine's reg.exe; /f everywhere, for without it reg asks and waits
  wine_run reg "$@" </dev/null
}

forget_product_key() {
  reg delete 'HKLM\SOFTWARE\vandrel' /f >/dev/null 2>&1 || true
}

# Help and a refused switch, which change nothing: the prefix stays fresh. The
# help rule of every program of ours (user_text/tests/help_rule_test.py).
usage='Uso: kest_conf [OPÇÃO]
Cria a chave HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest\1.0.0 e grava nela o endereço padrão do servidor, localhost, se ela ainda não existir; uma chave que já existe fica como está.
  -h, -?, --help, /?, /h, /help  mostra esta ajuda e sai sem alterar nada
                                 (também em maiúsculas)'
for arguments in -h '-?' --help '/?' /h /help -H --HELP /H /HELP /Help -x --version '-??' '/?x'; do
  status=0
  wine_run "$kest_conf" "$arguments" </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
  case $arguments in
    -x|--version|'-??'|'/?x')
      expect_equal "kest_conf $arguments: the switch named and the usage on stderr, status 2" \
        "2:kest_conf: opção desconhecida: $arguments
$usage" \
        "$status:$(tr -d '\r' <"$scratch/err")$(cat "$scratch/out")" ;;
    *) expect_equal "kest_conf $arguments: the usage on stdout, status 0" "0:$usage" \
         "$status:$(tr -d '\r' <"$scratch/out")$(cat "$scratch/err")" ;;
  esac
done

# A fresh prefix: the key and its parents are made, server is localhost.
status=0
wine_run "$read_value" "$key" server >/dev/null </dev/null || status=$?
expect_equal "fresh prefix: no key yet (ERROR_FILE_NOT_FOUND)" 2 "$status"
run_kest_conf "fresh prefix"
expect_server "fresh prefix" localhost
expect_equal "fresh prefix: reg query" \
  "$(printf '\r\nHKEY_LOCAL_MACHINE\\%s\r\n    server    REG_SZ    localhost\r\n\r\n' "$key")" \
  "$(wine_output reg query "HKLM\\$key")"

# On disk, and unchanged by a second run, down to the keys' times of last change.
wine_stop
machine_sections 'SOFTWARE\vandrel' >"$scratch/first-run"
expect_equal "registry file: the value" '"server"="localhost"' \
  "$(machine_sections "$key" | grep '^"server"=' || true)"
wine_start
run_kest_conf "second run"
wine_stop
machine_sections 'SOFTWARE\vandrel' >"$scratch/second-run"
expect_same_bytes "second run: registry file unchanged" "$scratch/first-run" "$scratch/second-run"
wine_start

# An address stored before, through WriteKDB as the server tool stores it, stays.
forget_product_key
status=0
printf kest.example | wine_run "$write_server" || status=$?
expect_equal "address stored before: WriteKDB succeeds" 0 "$status"
run_kest_conf "address stored before"
expect_server "address stored before" kest.example

# A key that exists without server gets none, and keeps what it holds.
forget_product_key
reg add "HKLM\\$key" /v mode /t REG_SZ /d kiosk /f >/dev/null
run_kest_conf "key without server"
expect_no_server "key without server"
expect_equal "key without server: reg query" \
  "$(printf '\r\nHKEY_LOCAL_MACHINE\\%s\r\n    mode    REG_SZ    kiosk\r\n\r\n' "$key")" \
  "$(wine_output reg query "HKLM\\$key")"

finish_checks
