#!/usr/bin/env bash
# make-template.sh FOLDER [ARCH]: a fresh prefix, 32-bit (win32, the default)
# or 64-bit (win64), that each test under Wine copies, so that a test gets a
# new prefix in a second instead of booting one.
set -euo pipefail
source "$(dirname "$0")/wine-prefix.sh"

rm -rf "$1"
wine_create_prefix "$1" "${2:-win32}"
test -f "$1/system.reg"
