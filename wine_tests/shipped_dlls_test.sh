#!/usr/bin/env bash
# shipped_dlls_test.sh TEMPLATE BUILD READ_VALUE: every DLL installed beside
# vdr.exe is one it cannot start without, under Wine with Wine's builtin
# copies of those DLLs turned off for vdr.exe, in a fresh 32-bit prefix of its
# own: with all of them `vdr.exe ADDRESS` stores the address; with any one
# removed it ends with an error and stores nothing. Without the setting,
# Wine's own zlib1.dll would stand in for ours.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
source "$here/server-value.sh"
template=$1 build=$2 read_value=$3

wine_enter_prefix "$template"
installed=$wine_dir/kest
cmake --install "$build" --prefix "$installed" >/dev/null
bin=$installed/bin
aside=$wine_dir/aside
mkdir "$aside"

vdr_stores() {  # address: vdr.exe's exit status
  local status=0
  wine_run "$bin/vdr.exe" "$1" </dev/null >/dev/null 2>&1 || status=$?
  echo "$status"
}

# Wine's builtin zlib1.dll answers when ours is missing and nothing says otherwise.
mv "$bin/zlib1.dll" "$aside/"
expect_equal "without the setting, no zlib1.dll: Wine's own stands in" 0 "$(vdr_stores builtin.example)"
expect_server "without the setting, no zlib1.dll" builtin.example
mv "$aside/zlib1.dll" "$bin/"

wine_native_dlls "$bin" vdr.exe
expect_equal "every DLL there: vdr.exe stores" 0 "$(vdr_stores todas.example)"
expect_server "every DLL there" todas.example

dlls=$(find "$bin" -maxdepth 1 -name '*.dll' -printf '%f\n' | sort)
expect_equal "DLLs shipped" 31 "$(wc -l <<<"$dlls")"
while IFS= read -r dll; do
  mv "$bin/$dll" "$aside/"
  status=$(vdr_stores "sem-$dll")
  if [ "$status" -ne 0 ]; then
    pass "without $dll: vdr.exe does not start (status $status)"
  else
    fail "without $dll: vdr.exe does not start" "it ended with status 0"
  fi
  expect_server "without $dll: nothing stored" todas.example
  mv "$aside/$dll" "$bin/"
done <<<"$dlls"

finish_checks
