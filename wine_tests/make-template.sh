#!/usr/bin/env bash
# make-template.sh FOLDER: a fresh 32-bit prefix that each test under Wine
# copies, so that a test gets a new prefix in a second instead of booting one.
set -euo pipefail
source "$(dirname "$0")/wine-prefix.sh"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kest-wine-template.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
wine_private_dirs "$scratch"
rm -rf "$1"
wine_create_prefix "$1" win32
test -f "$1/system.reg"
