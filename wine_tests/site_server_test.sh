#!/usr/bin/env bash
# A site's address as the build takes it (-DKEST_MSI_SERVER), without Wine:
# one the package refuses at installation (blank, a leading hyphen), or with a
# character outside code page 1252, stops the build at configure time with
# the reason; any other, `;`, `%`, `&`, quotes and non-ASCII letters
# included, reaches the package's source as it is.
set -euo pipefail
here=$(dirname "$0")
source "$here/checks.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kest-site-server.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

check() {  # address: the check's output; its status in $status
  status=0
  cmake "-DSERVER=$1" "-DFOLDER=$scratch" -P "$here/site-server-check.cmake" \
    >"$scratch/out" 2>&1 || status=$?
}

while IFS='|' read -r address reason; do
  check "$address"
  what="refused: $(printf '%q' "$address")"
  expect_equal "$what: configuring stops" 1 "$status"
  if grep -qF -- "$reason" "$scratch/out"; then
    pass "$what: says it $reason"
  else
    fail "$what: says it $reason" "$(cat "$scratch/out")"
  fi
done <<EOF_REFUSED
 |is blank
	 |is blank
-servidor.example|begins with a hyphen
Ωmega.example|outside code page
EOF_REFUSED

for address in servidor-ção.example 'a%b;c&d' 'a"b<c>' 'servidor\' '[ProgramFilesFolder]'; do
  check "$address"
  expect_equal "accepted: $address" 0 "$status"
  expect_equal "accepted: $address, as it is in the package's source" "$address" \
    "$(python3 -c 'import sys, xml.etree.ElementTree as t
print(t.parse(sys.argv[1]).getroot().find("Property").get("Value"))' "$scratch/site-server.wxi")"
done

finish_checks
