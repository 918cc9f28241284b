#!/usr/bin/env bash
# group_policy_test.sh ARCH TEMPLATE ADMX APPLY_POLICY READ_VALUE WRITE_SERVER:
# kest.admx applied as Group Policy applies it, in a copy of the prefix
# TEMPLATE of architecture ARCH (win32 or win64): each registry value the
# template names for the enabled state is written, and for the disabled state
# deleted, by apply_policy.exe in Group Policy's (64-bit) view. The product's
# own 32-bit read (read_value.exe, at the key WriteKDB writes) must see the
# address of the policy for its kind of Windows, and of both together, and
# nothing of the other kind's policy alone.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
arch=$1 template=$2 admx=$3 apply_policy=$4 read_value=$5 write_server=$6
export LC_ALL=C  # lengths in bytes

# The policy for this kind of Windows, the other one, and Wine's 32-bit reg.exe.
case $arch in
  win32) own=ServerAddressWindows32 other=ServerAddressWindows64
    reg32='C:\windows\system32\reg.exe' ;;
  win64) own=ServerAddressWindows64 other=ServerAddressWindows32
    reg32='C:\windows\syswow64\reg.exe' ;;
  *) echo "group_policy_test.sh: ARCH is win32 or win64" >&2; exit 2 ;;
esac

xpath() {  # expression: its string() in the template
  xmllint --xpath "string($1)" "$admx"
}
policy() {  # name: the policy's XPath
  printf "//*[local-name()='policy'][@name='%s']" "$1"
}
text_element() {  # name index: the policy's index-th text element
  printf "(%s/*[local-name()='elements']/*[local-name()='text'])[%d]" "$(policy "$1")" "$2"
}

# What this test models of a policy: text elements and a disabled list of
# deletions. Anything else in the template would go untested: say so.
for name in "$own" "$other"; do
  p=$(policy "$name")
  values="local-name()='enabledValue' or local-name()='disabledValue' or local-name()='enabledList'"
  deletions="$p/*[local-name()='disabledList']/*[local-name()='item']/*[local-name()='value']"
  expect_equal "$name: in the template" 1 "$(xpath "count($p)")"
  expect_equal "$name: only text elements, no values of its own" 0 \
    "$(xpath "count($p/*[$values] | $p/*[local-name()='elements']/*[local-name()!='text'])")"
  expect_equal "$name: the disabled list only deletes" 0 \
    "$(xpath "count($deletions/*[local-name()!='delete'])")"
done

apply() {  # operation key value-name [text]: one value, as Group Policy writes it
  local status=0
  printf '%s' "${4-}" | wine_run "$apply_policy" "$1" "$2" "$3" >"$wine_dir/out" 2>&1 || status=$?
  expect_equal "apply_policy $1 $2 $3" "0:" "$status:$(cat "$wine_dir/out")"
}

element_key() {  # policy index: the key the element writes
  local key
  key=$(xpath "$(text_element "$1" "$2")/@key")
  [ -n "$key" ] || key=$(xpath "$(policy "$1")/@key")
  printf '%s' "$key"
}

enable() {  # policy address: every text element of the policy gets the address
  local i count
  count=$(xpath "count($(policy "$1")/*[local-name()='elements']/*[local-name()='text'])")
  for ((i = 1; i <= count; i++)); do
    apply set "$(element_key "$1" "$i")" "$(xpath "$(text_element "$1" "$i")/@valueName")" "$2"
  done
}

disable() {  # policy: its elements' values and its disabled list's items deleted
  local i count list item key
  count=$(xpath "count($(policy "$1")/*[local-name()='elements']/*[local-name()='text'])")
  for ((i = 1; i <= count; i++)); do
    apply delete "$(element_key "$1" "$i")" "$(xpath "$(text_element "$1" "$i")/@valueName")"
  done
  list="$(policy "$1")/*[local-name()='disabledList']"
  count=$(xpath "count($list/*[local-name()='item'])")
  for ((i = 1; i <= count; i++)); do
    item="($list/*[local-name()='item'])[$i]"
    key=$(xpath "$item/@key")
    [ -n "$key" ] || key=$(xpath "$list/@defaultKey")
    [ -n "$key" ] || key=$(xpath "$(policy "$1")/@key")
    apply delete "$key" "$(xpath "$item/@valueName")"
  done
}

# The product reads what the registry holds in its ANSI code page (1252).
expect_server_ansi() {  # what utf8-text
  expect_server "$1" "$(printf '%s' "$2" | iconv -f UTF-8 -t CP1252)"
}

wine_enter_prefix "$template"

# The address as the programs store it, and another value of the key.
status=0
printf 'antes.example' | wine_run "$write_server" >"$wine_dir/out" 2>&1 || status=$?
expect_equal "WriteKDB stores the address" "0:" "$status:$(cat "$wine_dir/out")"
status=0
wine_run "$reg32" add "HKLM\\$server_key" /v outro /d fica /f </dev/null >/dev/null 2>&1 ||
  status=$?
expect_equal "another value of the key" 0 "$status"
expect_server "before any policy" antes.example

enable "$other" 'outro-tipo.example'
expect_server "$other enabled alone: not the key the product reads" antes.example

address='servidor-ção.example:8080'
enable "$own" "$address"
expect_server_ansi "$own enabled: the product reads its address" "$address"

enable "$other" 'ambas.example'
enable "$own" 'ambas.example'
expect_server "both enabled, as on a mixed fleet" ambas.example

longest=$(head -c 1023 < <(yes kest | tr -d '\n'))
expect_equal "the template's maxLength" 1023 "$(xpath "$(text_element "$own" 1)/@maxLength")"
enable "$own" "$longest"
expect_server "$own enabled with $(printf %s "$longest" | wc -c) characters" "$longest"

disable "$other"
expect_server "$other disabled: the product's address stays" "$longest"

disable "$own"
expect_no_server "$own disabled: the address is deleted"
listing=$(wine_output wine_run "$reg32" query "HKLM\\$server_key")
expected=$(printf '\r\nHKEY_LOCAL_MACHINE\\%s\r\n    outro    REG_SZ    fica\r\n\r\n' "$server_key")
expect_equal "$own disabled: the key and its other value stay" "$expected" "$listing"

finish_checks
