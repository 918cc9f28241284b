#!/usr/bin/env bash
# check-executables.sh FOLDER [GTKMM_PROGRAM...]: every Windows program built
# below FOLDER is a 32-bit console program (PE32, Intel 80386) that loads no
# DLL beyond the system's own, for the compiler's runtime is linked in. The
# programs on gtkmm, named after FOLDER, load the toolkit's DLLs instead:
# check-installed.sh checks vdr.exe with them.
set -euo pipefail
source "$(dirname "$0")/checks.sh"
folder=$1
shift
gtkmm_programs=" $* "

# Windows' own; USER32 for vdr.exe's window station and message box, msi and
# VERSION for the test programs that read packages and
# version resources through Windows' API.
system_dlls='^(KERNEL32|ADVAPI32|USER32|msvcrt|msi|VERSION)\.dll$'

# Wine prefixes (drive_c) hold Wine's programs, CMakeFiles the compiler's
# probes, and the MSI's install trees (the build's, and the tests' next build
# of it) stripped copies that check-installed.sh checks as installed.
mapfile -t programs < <(find "$folder" \( -name drive_c -o -name CMakeFiles \
  -o -path "$folder/installer/payload*" \) -prune -o -name '*.exe' -print | sort)
if [ ${#programs[@]} -eq 0 ]; then
  fail "programs built below $folder" "no .exe found"
fi
for program in "${programs[@]}"; do
  [[ $gtkmm_programs == *" $program "* ]] && continue
  name=${program#"$folder"/}
  kind=$(file -b "$program")
  case $kind in
    "PE32 executable (console) Intel 80386, for MS Windows"*) pass "$name: $kind" ;;
    *) fail "$name: a 32-bit console program" "file: $kind" ;;
  esac
  others=$(i686-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ { print $3 }' |
    grep -Eiv "$system_dlls" || true)
  expect_equal "$name: loads only system DLLs" "" "$others"
done

finish_checks
