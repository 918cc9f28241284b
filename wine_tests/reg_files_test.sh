#!/usr/bin/env bash
# reg_files_test.sh REG: .reg files between reg (the stand-in's tool) and
# Wine 8's reg.exe, in a fresh 32-bit prefix of the test's own. A file reg
# exports imports into Wine, and Wine exports the same bytes again; a file
# Wine exports imports into the stand-in, and reg exports the same bytes
# again; files that delete keys and values, and REGEDIT4 files, then leave
# both registries exporting the same bytes; REG_NONE and the unnamed value
# are stored alike by both tools' add and read back by each other's import. Values are stored in the order
# of their names, the order Wine keeps them in.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
reg=$1

wine_enter_prefix "" win32
scratch=$wine_dir
export WINREG_DIR=$scratch/store

tree='HKLM\SOFTWARE\kest'
from_reg="$tree\\de_reg"
from_wine="$tree\\de_wine"

windows_path() {  # path: the same file through drive Z:, which is / in a new prefix
  printf 'Z:%s' "${1//\//\\}"
}

# Each tool's status, its output kept in $scratch/said. Wine's reg gets /f or
# /y from the callers, for without them it asks again and again at the end of its input.
run_reg() { "$reg" "$@" </dev/null >"$scratch/said" 2>&1; }
run_wine_reg() { wine_run reg "$@" </dev/null >"$scratch/said" 2>&1; }

expect_success() {  # what command...
  local status=0
  "${@:2}" || status=$?
  if [ "$status" -eq 0 ]; then
    pass "$1"
  else
    fail "$1" "exit status $status" "$(tr -d '\r' <"$scratch/said")"
  fi
}

unicode_file() {  # file, then the lines: regedit's form, UTF-16LE with a BOM and CRLF
  local file=$1
  shift
  { printf '\xff\xfe'; printf '%s\r\n' "$@" | iconv -f UTF-8 -t UTF-16LE; } >"$file"
}

export_both() {  # what: both registries export the tree, and the files are equal
  rm -f "$scratch/reg-tree.reg" "$scratch/wine-tree.reg"  # kept after the last, for a look
  expect_success "$1: reg exports the tree" run_reg export "$tree" "$scratch/reg-tree.reg"
  expect_success "$1: Wine exports the tree" \
    run_wine_reg export "$tree" "$(windows_path "$scratch/wine-tree.reg")" /y
  expect_same_bytes "$1: the same file from both" "$scratch/wine-tree.reg" "$scratch/reg-tree.reg"
}

# reg to Wine: every type, names and texts beyond ASCII, a wrapped line, a subkey.
run_reg add "$from_reg" /ve /d 'padrão'
run_reg add "$from_reg" /v binario /t REG_BINARY /d "$(printf '%02x' $(seq 0 59))"
run_reg add "$from_reg" /v caminho /t REG_EXPAND_SZ /d '%PATH%;ção'
run_reg add "$from_reg" /v grande /t REG_QWORD /d 0x123456789
run_reg add "$from_reg" /v lista /t REG_MULTI_SZ /d 'um\0dois€'
run_reg add "$from_reg" /v nada /t REG_NONE
run_reg add "$from_reg" /v numero /t REG_DWORD /d 0x12345678
run_reg add "$from_reg" /v 'texto "com" \barras' /d 'a"b\c € 𝄞'
run_reg add "$from_reg\\sub" /v x /d y
expect_success "reg exports" run_reg export "$from_reg" "$scratch/from-reg.reg"
expect_success "Wine imports reg's file" run_wine_reg import "$(windows_path "$scratch/from-reg.reg")"
expect_success "Wine exports what it imported" \
  run_wine_reg export "$from_reg" "$(windows_path "$scratch/wine-again.reg")" /y
expect_same_bytes "Wine's file is reg's, byte for byte" "$scratch/from-reg.reg" "$scratch/wine-again.reg"

# Wine to reg: values as Wine's reg.exe stores them.
run_wine_reg add "$from_wine" /ve /d padrao /f
run_wine_reg add "$from_wine" /v binario /t REG_BINARY /d "$(printf '%02x' $(seq 0 99))" /f
run_wine_reg add "$from_wine" /v caminho /t REG_EXPAND_SZ /d '%SystemRoot%\x' /f
run_wine_reg add "$from_wine" /v grande /t REG_QWORD /d 0x123456789abcdef /f
run_wine_reg add "$from_wine" /v lista /t REG_MULTI_SZ /d 'um\0dois' /f
run_wine_reg add "$from_wine" /v nada /t REG_NONE /f
run_wine_reg add "$from_wine" /v numero /t REG_DWORD /d 4294967295 /f
run_wine_reg add "$from_wine" /v 'texto "com" \barras' /d 'a"b\c' /f
run_wine_reg add "$from_wine\\sub\\mais" /v x /d y /f
expect_success "Wine exports" \
  run_wine_reg export "$from_wine" "$(windows_path "$scratch/from-wine.reg")" /y
expect_success "reg imports Wine's file" run_reg import "$scratch/from-wine.reg"
expect_success "reg exports what it imported" run_reg export "$from_wine" "$scratch/reg-again.reg"
expect_same_bytes "reg's file is Wine's, byte for byte" "$scratch/from-wine.reg" "$scratch/reg-again.reg"
run_reg query "$from_wine" /v caminho
expect_equal "reg shows Wine's expandable text" \
  "$(printf '\nHKEY_LOCAL_MACHINE\\SOFTWARE\\kest\\de_wine\n    caminho    REG_EXPAND_SZ    %%SystemRoot%%\\x\n\n')" \
  "$(cat "$scratch/said")"

export_both "both files imported"

# Deleting keys and values, in regedit's form.
unicode_file "$scratch/delete.reg" 'Windows Registry Editor Version 5.00' '' \
  '; keys and values that go' \
  '[-HKEY_LOCAL_MACHINE\SOFTWARE\kest\de_wine\sub]' \
  '[HKEY_LOCAL_MACHINE\SOFTWARE\kest\de_reg]' '"nada"=-' '"binario"=-' ''
expect_success "reg imports the deletions" run_reg import "$scratch/delete.reg"
expect_success "Wine imports the deletions" run_wine_reg import "$(windows_path "$scratch/delete.reg")"
export_both "after the deletions"

# A REGEDIT4 file: bytes as they are, expandable text as bytes too.
printf '%s\r\n' 'REGEDIT4' '' '[HKEY_LOCAL_MACHINE\SOFTWARE\kest\de_reg\velho]' \
  '@="antigo"' '"d"=dword:0000001f' '"e"=hex(2):25,50,25,00' '"m"=hex(7):61,00,62,00,00' '' \
  >"$scratch/old.reg"
expect_success "reg imports a REGEDIT4 file" run_reg import "$scratch/old.reg"
expect_success "Wine imports a REGEDIT4 file" run_wine_reg import "$(windows_path "$scratch/old.reg")"
export_both "after the REGEDIT4 file"

# REG_NONE and the unnamed value, added the same way by each tool under the
# same key: both files are equal, and each tool reads the other's file back
# byte for byte.
none_key="$tree\\nada"
add_none_values() {  # the tool's run function
  "$1" add "$none_key" /f  # the unnamed value alone, empty text
  "$1" add "$none_key" /v texto /t REG_NONE /d 'texto' /f
  "$1" add "$none_key" /v vazio /t REG_NONE /f
  "$1" add "$none_key\\sub" /t REG_NONE /d 'padrao' /f  # the unnamed value as REG_NONE
}
add_none_values run_reg
expect_success "reg exports REG_NONE and the unnamed value" run_reg export "$none_key" "$scratch/none-reg.reg"
run_reg delete "$none_key" /f
expect_success "Wine imports reg's REG_NONE file" run_wine_reg import "$(windows_path "$scratch/none-reg.reg")"
expect_success "Wine exports what it imported" \
  run_wine_reg export "$none_key" "$(windows_path "$scratch/none-wine-again.reg")" /y
expect_same_bytes "Wine gives reg's REG_NONE file back byte for byte" "$scratch/none-reg.reg" \
  "$scratch/none-wine-again.reg"
run_wine_reg delete "$none_key" /f
add_none_values run_wine_reg
expect_success "Wine exports REG_NONE and the unnamed value" \
  run_wine_reg export "$none_key" "$(windows_path "$scratch/none-wine.reg")" /y
expect_same_bytes "reg add stores REG_NONE and the unnamed value as Wine's reg add does" \
  "$scratch/none-wine.reg" "$scratch/none-reg.reg"
expect_success "reg imports Wine's REG_NONE file" run_reg import "$scratch/none-wine.reg"
expect_success "reg exports what it imported" run_reg export "$none_key" "$scratch/none-reg-again.reg" /y
expect_same_bytes "reg gives Wine's REG_NONE file back byte for byte" "$scratch/none-wine.reg" \
  "$scratch/none-reg-again.reg"

finish_checks
