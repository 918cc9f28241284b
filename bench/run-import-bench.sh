#!/usr/bin/env bash
# A long `reg import` beside another writer: imports a .reg of KEYS keys (one
# value each) into a fresh store, and half a second in starts a `reg add`,
# which waits for the writers' lock. Prints the import's time, how long the
# other writer took (its wait for the lock and its own change) and its answer.
# Usage: bench/run-import-bench.sh BUILD_DIR [KEYS]   (100,000 by default)
set -euo pipefail

build=$(realpath "${1:?usage: bench/run-import-bench.sh BUILD_DIR [KEYS]}")
keys=${2:-100000}
reg=$build/registry/reg_tool/reg
[ -x "$reg" ] || { echo "missing $reg: build $build first" >&2; exit 1; }

# On the project's disk, never on a tmpfs.
work=$(mktemp -d "$build/import-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/keys.reg" "$keys" <<'PYTHON'
import sys
with open(sys.argv[1], 'w', encoding='utf-16') as out:
    out.write('Windows Registry Editor Version 5.00\r\n\r\n')
    for i in range(int(sys.argv[2])):
        out.write('[HKEY_LOCAL_MACHINE\\SOFTWARE\\imported\\k%06d]\r\n"v"="value %d"\r\n\r\n' % (i, i))
PYTHON
export WINREG_DIR=$work/store
now_ms() { date +%s%3N; }
start=$(now_ms)
"$reg" import "$work/keys.reg" >/dev/null &
importer=$!
sleep 0.5
other_start=$(now_ms)
set +e
"$reg" add 'HKLM\SOFTWARE\other' /v server /d host /f >/dev/null 2>"$work/other.err"
other_answer=$?
set -e
other_end=$(now_ms)
wait "$importer"
end=$(now_ms)

cat <<TABLE
$keys keys, $(df --output=source,fstype "$work" | tail -1 | tr -s ' '), load $(cut -d' ' -f1 /proc/loadavg):

| What | Time |
|---|---|
| \`reg import\` of $keys keys, whole process | $((end - start)) ms |
| \`reg add\` started 0.5 s into it: wait for the lock and its change | $((other_end - other_start)) ms (exit status $other_answer$( [ -s "$work/other.err" ] && printf ': %s' "$(tr '\n' ' ' <"$work/other.err")")) |
TABLE
