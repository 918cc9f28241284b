#!/usr/bin/env bash
# Signs, in place, what the MSI installs from the install tree PAYLOAD that is
# ours: vdr.exe and kest_conf.exe; with TOOLKIT_DLLS "yes", the toolkit's DLLs
# beside them too (sign.sh).
#   sign-payload.sh PKCS12 PASSWORD_FILE TIMESTAMP_URL PAYLOAD yes|no
set -euo pipefail
if (($# != 5)); then
  echo "uso: sign-payload.sh PKCS12 ARQUIVO_DA_SENHA|- URL_DO_CARIMBO|- ÁRVORE yes|no" >&2
  exit 2
fi
payload=$4 toolkit_dlls=$5
files=("$payload/bin/vdr.exe" "$payload/bin/kest_conf.exe")
if [[ $toolkit_dlls == yes ]]; then
  files+=("$payload"/bin/*.dll)
fi
exec bash "$(dirname "$0")/sign.sh" "$1" "$2" "$3" "${files[@]}"
