#!/usr/bin/env bash
# Registry speed by store size: reading one value, writing one and
# enumerating ten in a process, and `reg query` and `reg add` of one value as
# whole processes, each against the 10-key store of the same run. Prints a
# Markdown table.
# Usage: bench/run-scale-bench.sh BUILD_DIR [RUNS]   (RUNS per process, 100 by default)
set -euo pipefail

build=$(realpath "${1:?usage: bench/run-scale-bench.sh BUILD_DIR [RUNS]}")
runs=${2:-100}
rounds=5
make_store=$build/bench/make_store
scale=$build/bench/registry_scale
reg=$build/registry/reg_tool/reg
for program in "$make_store" "$scale" "$reg"; do
  [ -x "$program" ] || { echo "missing $program: build $build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "missing hyperfine: run scripts/install-deps.sh" >&2; exit 1; }

# On the project's disk, never on a tmpfs.
work=$(mktemp -d "$build/registry-scale.XXXXXX")
trap 'rm -rf "$work"' EXIT
shapes=(keys10 keys1000 keys100000 values10000 mb100)
declare -A label=([keys10]="10 keys" [keys1000]="1,000 keys" [keys100000]="100,000 keys"
                  [values10000]="10,000 values in one key" [mb100]="100 values of 1 MiB")
for shape in "${shapes[@]}"; do
  WINREG_DIR=$work/$shape "$make_store" "$shape"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# In-process medians in µs, per store.
declare -A us
for shape in "${shapes[@]}"; do
  csv=$work/$shape.csv
  WINREG_DIR=$work/$shape "$scale" --benchmark_repetitions=10 --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$csv" 2>/dev/null
  for name in ReadOne WriteOne EnumerateTen; do
    us[$shape.$name]=$(awk -F, -v n="\"BM_$name/real_time_median\"" '$1 == n { printf "%.1f", $3 }' "$csv")
  done
done

# Whole `reg query` and `reg add` processes, the stores taking turns in every round.
for operation in query add; do
  commands=()
  for shape in "${shapes[@]}"; do
    command="env WINREG_DIR=$work/$shape $reg $operation HKLM\\\\SOFTWARE\\\\x /v server"
    [ "$operation" = add ] && command+=" /d host /f"
    commands+=("$command")
  done
  for _ in $(seq "$rounds"); do
    hyperfine -N --warmup 3 --runs "$((runs / rounds))" --export-csv "$work/round.csv" \
      "${commands[@]}" >/dev/null 2>&1
    for i in "${!shapes[@]}"; do
      awk -F, -v row=$((i + 2)) 'NR == row { printf "%.3f\n", $4 * 1000 }' "$work/round.csv" \
        >>"$work/${shapes[$i]}.$operation.ms"
    done
  done
done

echo "Disk: $(df --output=source,fstype "$work" | tail -1 | tr -s ' '); SQLite $(sqlite3 --version | cut -d' ' -f1)."
echo
echo "| Store | File | Read one value | Write one value | Enumerate 10 values | \`reg query\` process | \`reg add\` process |"
echo "|---|---|---|---|---|---|---|"
base=keys10
base_query=$(median <"$work/$base.query.ms")
base_add=$(median <"$work/$base.add.ms")
for shape in "${shapes[@]}"; do
  size=$(du -h "$work/$shape/HKEY_LOCAL_MACHINE.sqlite3" | cut -f1)
  query=$(median <"$work/$shape.query.ms")
  add=$(median <"$work/$shape.add.ms")
  printf '| %s | %s | %s µs (%s×) | %s µs (%s×) | %s µs (%s×) | %.2f ms (%s×) | %.2f ms (%s×) |\n' \
    "${label[$shape]}" "$size" \
    "${us[$shape.ReadOne]}" "$(ratio "${us[$shape.ReadOne]}" "${us[$base.ReadOne]}")" \
    "${us[$shape.WriteOne]}" "$(ratio "${us[$shape.WriteOne]}" "${us[$base.WriteOne]}")" \
    "${us[$shape.EnumerateTen]}" "$(ratio "${us[$shape.EnumerateTen]}" "${us[$base.EnumerateTen]}")" \
    "$query" "$(ratio "$query" "$base_query")" "$add" "$(ratio "$add" "$base_add")"
done
