#!/usr/bin/env bash
# signing_test.sh MSI PAYLOAD ACTIONS_DLL: the optional signing steps
# (installer/sign-payload.sh and sign.sh, which the build runs with
# -DKEST_SIGN_PKCS12=…) with a throw-away certificate made here: vdr.exe,
# kest_conf.exe, two of the toolkit's DLLs (KEST_SIGN_TOOLKIT_DLLS), the
# custom actions' DLL as the MSI carries it (stripped) and the MSI, copies of
# the build's, each verify with `osslsigncode verify` against that certificate;
# the unsigned ones do not, nor a signed file changed afterwards; the signed
# MSI's tables are unchanged. No Wine.
set -euo pipefail
here=$(dirname "$0")
source "$here/checks.sh"
msi=$1 payload=$2 actions=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kest-signing.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj '/CN=KEST teste/O=vandrel' \
  -addext 'extendedKeyUsage=codeSigning' -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
  2>/dev/null
printf 'senha-de-teste' >"$scratch/password"
openssl pkcs12 -export -in "$scratch/cert.pem" -inkey "$scratch/key.pem" \
  -passout "file:$scratch/password" -out "$scratch/signer.p12"

verifies() {  # file: yes or no
  if osslsigncode verify -CAfile "$scratch/cert.pem" -in "$1" >"$scratch/verify" 2>&1; then
    echo yes
  else
    echo no
  fi
}

files=(bin/vdr.exe bin/kest_conf.exe bin/zlib1.dll bin/libintl-8.dll kest_msi_actions.dll kest.msi)
mkdir "$scratch/bin"
cp "$payload/bin/vdr.exe" "$payload/bin/kest_conf.exe" "$payload/bin/zlib1.dll" \
  "$payload/bin/libintl-8.dll" "$scratch/bin/"
cp "$actions" "$msi" "$scratch/"
mv "$scratch/$(basename "$msi")" "$scratch/kest.msi"
for file in "${files[@]}"; do
  expect_equal "$file unsigned: does not verify" no "$(verifies "$scratch/$file")"
done

bash "$here/../installer/sign-payload.sh" "$scratch/signer.p12" "$scratch/password" - "$scratch" yes
bash "$here/../installer/sign.sh" "$scratch/signer.p12" "$scratch/password" - \
  "$scratch/kest_msi_actions.dll" "$scratch/kest.msi"
for file in "${files[@]}"; do
  expect_equal "$file signed: verifies" yes "$(verifies "$scratch/$file")"
  if grep -q 'CN=KEST teste' "$scratch/verify"; then
    pass "$file signed: by the certificate given"
  else
    fail "$file signed: by the certificate given" "$(cat "$scratch/verify")"
  fi
done
for table in File Property CustomAction; do
  expect_equal "kest.msi signed: its $table table unchanged" "$(msiinfo export "$msi" $table)" \
    "$(msiinfo export "$scratch/kest.msi" $table)"
done

# A byte changed after signing: the signature no longer holds.
printf 'X' | dd of="$scratch/kest_conf.exe" bs=1 seek=1024 conv=notrunc status=none
expect_equal "kest_conf.exe changed after signing: does not verify" no \
  "$(verifies "$scratch/kest_conf.exe")"

finish_checks
