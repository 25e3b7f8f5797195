#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# scan-results.sh BUILD [RUNS]: runs BUILD/bench/kelvano_scan_bench RUNS times (3 if not
# given), five repetitions each, and writes its figures as a table into bench/RESULTS.md
# in place of the ones there: for each input the median and the extremes of the ratios of
# all repetitions, against the floor and against each peer, each with its target and
# whether the median meets it; the peak memory and the whole run as each run measured
# them. A run at the default 256 MiB takes a few minutes.
set -euo pipefail
build=$1
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/bench/kelvano_scan_bench
[ -x "$bench" ] || { echo "scan-results: no $bench; build the target kelvano_scan_bench first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvano-scan-results.XXXXXX")
trap 'rm -rf "$work"' EXIT

load=$(cut -d' ' -f1-3 /proc/loadavg)
for run in $(seq "$runs"); do
  "$bench" --benchmark_repetitions=5 --benchmark_color=false \
    --benchmark_out="$work/$run.csv" --benchmark_out_format=csv >"$work/$run.txt"
done
size=$(sed -n 's/.* KiB for \([0-9]*\) MiB$/\1/p' "$work/1.txt")

# The figure of each input against one side, in the order of the table: the median and
# the extremes of every repetition's ratio (not the aggregates), over all runs, then the
# target and whether the median meets it.
ratios() {  # INPUT COUNTER TARGET
  awk -F, -v input="$1" -v counter="\"$2\"" '
    $1 == "name" { for (i = 1; i <= NF; ++i) if ($i == counter) column = i; next }
    column && $1 ~ "^\"scan_vs_floor/" input "/" && $1 !~ /_(mean|median|stddev|cv)"$/ { print $column }
  ' "$work"/*.csv | sort -g | awk -v target="$3" '
    { value[NR] = $1 }
    END { median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
          printf "%.2f | %.2f to %.2f | ≤ %s | %s", median, value[1], value[NR], target,
                 sprintf("%.2f", median) + 0 <= target + 0 ? "met" : "missed" }'
}
row() {  # LABEL INPUT FLOOR_TARGET: the input against the floor and against both peers
  echo "| $1, against the floor | $(ratios "$2" ratio "$3") |"
  echo "| $1, against the plain C loop | $(ratios "$2" loop_ratio 1) |"
  echo "| $1, against grep -F | $(ratios "$2" grep_ratio 1.25) |"
}
spread() {  # the median and the extremes of the numbers on standard input, with a unit
  sort -g | awk -v unit="$1" -v format="$2" '
    { value[NR] = $1 }
    END { median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
          printf format " %s | " format " to " format " %s", median, unit, value[1], value[NR], unit }'
}
memory=$(sed -n 's/^peak memory of a whole scan: \([0-9]*\) KiB for 1 MiB, \([0-9]*\) KiB.*/\1\n\2/p' "$work"/*.txt |
  spread KiB %.0f)
whole=$(sed -n 's/^whole recognised run of KELVANO1 on the .*: \([0-9.]*\) ms .*/\1/p' "$work"/*.txt | spread ms %.2f)
# The floor's own pace on random bytes: the median of every repetition's rate.
floor_rate=$(awk -F, '
    $1 == "name" { for (i = 1; i <= NF; ++i) if ($i == "\"floor_B/s\"") column = i; next }
    column && $1 ~ /^"scan_vs_floor\/random\// && $1 !~ /_(mean|median|stddev|cv)"$/ { print $column }
  ' "$work"/*.csv | sort -g | awk '{ value[NR] = $1 }
    END { median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
          printf "%.0f MB/s, %.2f µs a 2048-byte read", median / 1e6, 2048 / median * 1e6 }')

{
  echo "| figure (time of the scan over the time of the other side) | median | lowest to highest | target | |"
  echo "| ------ | -----: | ----------------: | -----: | - |"
  row "all zeros" zeros 1.25
  row "random bytes" random 1.6
  row "dense in BAh and BA 01, some signatures" dense 6
  row "dense in BAh and BA 01, no signature" dense-none 6
  echo "| peak memory of a scan, 1 MiB and $size MiB file | $memory | the same | |"
  echo "| whole recognised run on the 200 KiB sample | $whole | a few ms | |"
  echo
  echo "Measured $(date -u +%Y-%m-%d): $runs run(s) of five repetitions, ${size} MiB files, on"
  echo "$(nproc) CPUs with a load average of $load at the start, built with"
  echo "$("$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")" --version | head -n 1),"
  echo "against $(grep --version | head -n 1). The floor on random bytes: $floor_rate."
} | "$here/results-block.sh" "$here/RESULTS.md" bench/scan-results.sh
sed -n '/<!-- bench\/scan-results.sh: begin -->/,/<!-- bench\/scan-results.sh: end -->/p' "$here/RESULTS.md"
