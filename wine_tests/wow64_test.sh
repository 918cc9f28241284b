#!/usr/bin/env bash
# kest_conf.exe, a 32-bit program, in a copy of the 64-bit prefix template: the
# registry redirects its HKLM\SOFTWARE to HKLM\SOFTWARE\WOW6432Node. 32-bit
# programs find the key at the plain path; 64-bit ones under WOW6432Node or
# in the 32-bit view (KEY_WOW64_32KEY, reg.exe's /reg:32).
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/registry-file.sh"
source "$here/checks.sh"
template=$1 kest_conf=$2 read_value=$3

if [ ! -x /usr/lib/wine/wine64 ]; then
  echo "wow64_test.sh: wine64 is missing; scripts/install-deps.sh installs it" >&2
  exit 1
fi

key='SOFTWARE\vandrel\kest\1.0.0'
redirected='SOFTWARE\WOW6432Node\vandrel\kest\1.0.0'

listing() {  # key as reg.exe names it: what reg query prints for it
  printf '\r\nHKEY_LOCAL_MACHINE\\%s\r\n    server    REG_SZ    localhost\r\n\r\n' "$1"
}

wine_enter_prefix "$template"
scratch=$wine_dir

status=0
wine_run "$kest_conf" </dev/null >"$scratch/out" 2>&1 || status=$?
expect_equal "kest_conf succeeds quietly" "0:" "$status:$(cat "$scratch/out")"

status=0
wine_run "$read_value" "$key" server </dev/null >"$scratch/actual" || status=$?
printf 'type=1 size=10\nlocalhost\0' >"$scratch/expected"
expect_equal "32-bit program: opens the plain path" 0 "$status"
expect_same_bytes "32-bit program: reads localhost" "$scratch/expected" "$scratch/actual"

expect_equal "32-bit reg.exe: plain path" "$(listing "$key")" \
  "$(wine_output wine_run 'C:\windows\syswow64\reg.exe' query "HKLM\\$key")"
expect_equal "64-bit reg.exe: WOW6432Node path" "$(listing "$redirected")" \
  "$(wine_output wine_run64 reg query "HKLM\\$redirected")"
expect_equal "64-bit reg.exe: plain path in the 32-bit view" "$(listing "$key")" \
  "$(wine_output wine_run64 reg query "HKLM\\$key" /reg:32)"
status=0
wine_run64 reg query "HKLM\\$key" </dev/null >/dev/null 2>&1 || status=$?
expect_equal "64-bit reg.exe: nothing at the plain path of its own view" 1 "$status"

wine_stop
expect_equal "registry file: the value under WOW6432Node" '"server"="localhost"' \
  "$(machine_sections "$redirected" | grep '^"server"=' || true)"
expect_equal "registry file: nothing at the plain path" "" "$(machine_sections 'SOFTWARE\vandrel')"

finish_checks
