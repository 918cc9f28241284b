#!/usr/bin/env bash
# Signs programs and packages in place with Authenticode (osslsigncode), for
# organisations whose policies run only signed software.
#   sign.sh PKCS12 PASSWORD_FILE TIMESTAMP_URL FILE...
# PKCS12: the certificate and its key; PASSWORD_FILE: the file holding the
# PKCS12's password, or "-" for none; TIMESTAMP_URL: an RFC 3161 time-stamp
# server, so that the signature outlives the certificate, or "-" for none.
set -euo pipefail
if (($# < 4)); then
  echo "uso: sign.sh PKCS12 ARQUIVO_DA_SENHA|- URL_DO_CARIMBO|- ARQUIVO..." >&2
  exit 2
fi
pkcs12=$1 password_file=$2 timestamp_url=$3
shift 3

options=(-pkcs12 "$pkcs12" -h sha256 -n KEST)
[[ $password_file == - ]] || options+=(-readpass "$password_file")
[[ $timestamp_url == - ]] || options+=(-ts "$timestamp_url")
for file in "$@"; do
  osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >/dev/null
  mv "$file.signed" "$file"
done
