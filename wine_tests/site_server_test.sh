#!/usr/bin/env bash
# A site's address as the build takes it (-DKEST_MSI_SERVER), without Wine:
# one the package refuses at installation (blank, a leading hyphen), or with a
# character outside code page 1252, stops the build at configure time with
# the reason; any other, `;`, `%`, `&`, quotes, `$(...)` and non-ASCII letters
# included, reaches the package as it is (wixl's preprocessor expands none).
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

# The address as the package holds it: wixl builds one around the include.
in_package() {
  cat >"$scratch/site.wxs" <<'EOF_WXS'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="T" Language="1046" Codepage="1252" Version="1.0.0" Manufacturer="T"
           UpgradeCode="5B0D6A52-6C1E-4D0A-9D3E-2F3C8C7A1B10">
    <Package InstallerVersion="200" Compressed="yes"/>
    <?include site-server.wxi?>
    <Directory Id="TARGETDIR" Name="SourceDir"/>
    <Feature Id="F" Level="1"/>
  </Product>
</Wix>
EOF_WXS
  (cd "$scratch" && wixl -o site.msi site.wxs) &&
    msiinfo export "$scratch/site.msi" Property | tr -d '\r' | sed -n 's/^SERVER\t//p'
}

for address in servidor-ção.example 'a%b;c&d' 'a"b<c>' 'servidor\' '[ProgramFilesFolder]' \
  'a$(var.Version)b' 'x$(env.HOME)$y' 'a?>b'; do
  check "$address"
  expect_equal "accepted: $address" 0 "$status"
  expect_equal "accepted: $address, as it is in the package" "$address" "$(in_package)"
done

finish_checks
