# The server address in the machine-wide store now, as the package's reg shows
# it: after "    server    REG_SZ    ", its data byte for byte, then the blank
# line that ends the key. Nothing when no address is stored. The scripts run
# with set -e, which a command substitution keeps.
stored_server() {
  _stored=$(reg query 'HKLM\SOFTWARE\vandrel\kest\1.0.0' /v server 2>/dev/null || true; echo .)
  case "$_stored" in
    *"
    server    REG_SZ    "*)
      _stored=${_stored#*"
    server    REG_SZ    "}
      printf '%s' "${_stored%"

."}"
      ;;
  esac
}

# Nothing but blanks names no server.
is_blank() {
  [ -z "$(printf '%s' "$1" | tr -d ' \t\n\v\f\r')" ]
}

# Why the text may not be stored as the server address, on stdout, or status 1
# when it may: the programs' own rule (vdr's, the MSI's), in its order and
# words. Bytes are seen as od shows them, " 61 0a".
server_address_refusal() {
  _bytes=$(printf '%s' "$1" | od -An -v -tx1 | tr -d '\n')
  _lowered=$(printf '%s' "$1" | LC_ALL=C tr 'A-Z' 'a-z')
  if is_blank "$1"; then
    echo 'está em branco'
  elif [ "$(printf '%s' "$1" | wc -c)" -gt 1023 ]; then
    echo 'tem mais de 1023 bytes'
  elif ! printf '%s' "$1" | iconv -f UTF-8 -t UTF-32LE >/dev/null 2>&1; then
    echo 'não é texto UTF-8 válido'
  else
    case "$_bytes" in
      *" "[01]?*|*" 7f"*|*" c2 "[89]?*)  # C0, DEL, C1
        echo 'contém um caractere de controle (tabulação, quebra de linha ou outro)'
        return 0
        ;;
    esac
    if ! printf '%s' "$1" | iconv -f UTF-8 -t CP1252 >/dev/null 2>&1; then
      echo 'contém um caractere fora da página de código 1252 do Windows'
      return 0
    fi
    case "$_lowered" in
      -*) echo 'não pode começar com hífen (seria lido como uma opção)' ;;
      "/?"*|/h|/help) echo 'não pode começar com /? nem ser /h ou /help (seria lido como um pedido de ajuda)' ;;
      *) return 1 ;;
    esac
  fi
}
