# The KEST server address as the product's other programs read it: through
# RegQueryValueExA, by read_value.exe (in $read_value). Sourced by the tests
# that run under Wine, after wine-prefix.sh and checks.sh, in a prefix.

server_key='SOFTWARE\vandrel\kest\1.0.0'

read_server() {  # file: read_value's output for server; returns its status
  wine_run "$read_value" "$server_key" server >"$1" </dev/null
}

expect_server() {  # what text: `server` holds text as REG_SZ, bytes and NUL
  local status=0
  { printf 'type=1 size=%d\n' $((${#2} + 1)); printf '%s\0' "$2"; } >"$wine_dir/expected"
  read_server "$wine_dir/actual" || status=$?
  expect_equal "$1: read back by a second program" 0 "$status"
  expect_same_bytes "$1: bytes read back" "$wine_dir/expected" "$wine_dir/actual"
}

expect_no_server() {  # what
  local status=0
  read_server /dev/null || status=$?
  expect_equal "$1: no value server (ERROR_FILE_NOT_FOUND)" 2 "$status"
}
