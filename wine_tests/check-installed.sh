#!/usr/bin/env bash
# check-installed.sh BUILD: `cmake --install` of the Windows build with gtkmm
# gives the layout the installer packages, and nothing more:
#   bin/vdr.exe  bin/kest_conf.exe  bin/*.dll  lib/kest/images/kest.ico
# vdr.exe is a 32-bit GUI program that asks for an administrator, each DLL a
# stripped 32-bit DLL; every program and DLL imports only DLLs shipped beside
# it or Windows' own, and every DLL shipped is one that vdr.exe loads.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"
build=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/kest" >/dev/null
cd "$scratch/kest"

# DLLs that every Windows from 7 on has in its system folder.
windows_dlls=(advapi32.dll comctl32.dll comdlg32.dll dnsapi.dll dwrite.dll gdi32.dll imm32.dll
  iphlpapi.dll kernel32.dll msimg32.dll msvcrt.dll ole32.dll shell32.dll shlwapi.dll user32.dll
  winspool.drv ws2_32.dll)

imports() {  # PE file: the DLLs it names, in lower case
  i686-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }'
}

expect_equal "installed files other than DLLs" \
  "$(printf '%s\n' bin/kest_conf.exe bin/vdr.exe lib/kest/images/kest.ico)" \
  "$(find . -type f ! -path './bin/*.dll' | sed 's|^\./||' | sort)"
expect_equal "installed folders" "$(printf '%s\n' . ./bin ./lib ./lib/kest ./lib/kest/images)" \
  "$(find . -type d | sort)"
expect_same_bytes "the icon" "$here/../server_tool/images/kest.ico" lib/kest/images/kest.ico

kind=$(file -b bin/vdr.exe)
case $kind in
  "PE32 executable (GUI) Intel 80386, for MS Windows"*) pass "vdr.exe: $kind" ;;
  *) fail "vdr.exe: a 32-bit GUI program" "file: $kind" ;;
esac
if grep -aq '<requestedExecutionLevel level="requireAdministrator"' bin/vdr.exe; then
  pass "vdr.exe asks for an administrator (requireAdministrator)"
else
  fail "vdr.exe asks for an administrator (requireAdministrator)" "no such manifest"
fi
if grep -aq '<requestedExecutionLevel level="asInvoker"' bin/kest_conf.exe; then
  pass "kest_conf.exe runs with its user's rights (asInvoker)"
else
  fail "kest_conf.exe runs with its user's rights (asInvoker)" "no such manifest"
fi

shipped=" "
for dll in bin/*.dll; do
  shipped+="$(basename "$dll" | tr '[:upper:]' '[:lower:]') "
  kind=$(file -b "$dll")
  case $kind in
    "PE32 executable (DLL) "*" Intel 80386 "*) pass "${dll#bin/}: $kind" ;;
    *) fail "${dll#bin/}: a 32-bit DLL" "file: $kind" ;;
  esac
  expect_equal "${dll#bin/}: stripped" 0 \
    "$(i686-w64-mingw32-objdump -h "$dll" | grep -c ' \.debug' || true)"
done

for file in bin/*.exe bin/*.dll; do
  missing=$(imports "$file" | while read -r dll; do
    [[ "$shipped${windows_dlls[*]} " == *" $dll "* ]] || echo "$dll"
  done)
  expect_equal "${file#bin/}: imports only DLLs shipped or Windows' own" "" "$missing"
done

# Every DLL shipped is loaded by vdr.exe, directly or through another.
reached=" " pending=(bin/vdr.exe)
while [ ${#pending[@]} -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  for dll in $(imports "$file"); do
    if [[ $shipped == *" $dll "* && $reached != *" $dll "* ]]; then
      reached+="$dll "
      pending+=("$(find bin -maxdepth 1 -iname "$dll")")
    fi
  done
done
expect_equal "every DLL shipped is one vdr.exe loads" "$(tr ' ' '\n' <<<"$shipped" | sort)" \
  "$(tr ' ' '\n' <<<"$reached" | sort)"

finish_checks
