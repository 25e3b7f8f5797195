#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# scan-results.sh BUILD [RUNS]: runs BUILD/bench/kelvano_scan_bench RUNS times (3 if not
# given), five repetitions each, and writes its figures as a table into bench/RESULTS.md
# in place of the ones there: for each input the median and the extremes of the ratios of
# all repetitions; the peak memory and the whole run as each run measured them. A run at
# the default 256 MiB takes a few minutes.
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

# The figure of each input, in the order of the table: the median and the extremes of
# every repetition's ratio (not the aggregates), over all runs.
ratios() {
  awk -F, -v input="$1" '
    $1 == "name" { for (i = 1; i <= NF; ++i) if ($i == "\"ratio\"") column = i; next }
    column && $1 ~ "^\"scan_vs_floor/" input "/" && $1 !~ /_(mean|median|stddev|cv)"$/ { print $column }
  ' "$work"/*.csv | sort -g | awk '
    { value[NR] = $1 }
    END { median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
          printf "%.2f | %.2f to %.2f", median, value[1], value[NR] }'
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

{
  echo "| figure | median | lowest to highest | target |"
  echo "| ------ | -----: | ----------------: | -----: |"
  echo "| scan/floor, all zeros | $(ratios zeros) | ≤ 1.25 |"
  echo "| scan/floor, random bytes | $(ratios random) | ≤ 1.25 |"
  echo "| scan/floor, dense in BAh and BA 01, some signatures | $(ratios dense) | ≤ 4 |"
  echo "| scan/floor, dense in BAh and BA 01, no signature | $(ratios dense-none) | ≤ 4 |"
  echo "| peak memory of a scan, 1 MiB and $size MiB file | $memory | the same |"
  echo "| whole recognised run on the 200 KiB sample | $whole | a few ms |"
  echo
  echo "Measured $(date -u +%Y-%m-%d): $runs run(s) of five repetitions, ${size} MiB files, on"
  echo "$(nproc) CPUs with a load average of $load at the start, built with"
  echo "$("$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")" --version | head -n 1)."
} | "$here/results-block.sh" "$here/RESULTS.md" bench/scan-results.sh
sed -n '/<!-- bench\/scan-results.sh: begin -->/,/<!-- bench\/scan-results.sh: end -->/p' "$here/RESULTS.md"
