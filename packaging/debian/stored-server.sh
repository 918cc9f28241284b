# The server address in the machine-wide store now, as the package's reg shows
# it: its line "    server    REG_SZ    DATA" holds the data byte for byte.
# Nothing when no address is stored.
stored_server() {
  reg query 'HKLM\SOFTWARE\vandrel\kest\1.0.0' /v server 2>/dev/null |
    LC_ALL=C sed -n '/^    server    REG_SZ    /{s///p;q;}'
}
