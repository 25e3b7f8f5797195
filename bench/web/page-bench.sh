#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# page-bench.sh BUILD_WEB LINUX_BUILD [RUNS]: the page's figures, in Chromium and in Firefox
# with no display, against the Linux KELVANO1 of LINUX_BUILD on the same files, RUNS times
# each (3 if not given), written as a table into bench/RESULTS.md in place of the one there:
# the page's size (gzip -9), its start, the program's first screen, and Y to the patched
# RB.EXE offered for the 200 KiB sample and for it padded to 40 MiB. About a minute.
set -euo pipefail
web=$1
linux=$2
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
page=$web/kelvano.html
for needed in "$page" "$linux/KELVANO1" "$linux/sample-game/RB.EXE"; do
  [ -e "$needed" ] || { echo "page-bench: no $needed; build the page and the Linux build first" >&2; exit 1; }
done
modules=$linux/tests/web-npm
"$root/tests/web/npm-install.sh" "$root/tests/web" "$modules"
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvano-page-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for browser in chromium firefox; do
  NODE_PATH=$modules/node_modules node "$here/page-bench.js" "$browser" "$page" "$linux/KELVANO1" \
    "$linux/sample-game/RB.EXE" "$runs" >"$work/$browser.txt"
done

# The median and the extremes of one figure's runs: "M ms (L to H)".
figure() {  # NAME BROWSER...
  local name=$1
  shift
  for browser in "$@"; do sed -n "s/^$name //p" "$work/$browser.txt"; done | tr ' ' '\n' | sort -g | awk '
    { value[NR] = $1 }
    END { median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
          printf "%.0f ms (%.0f to %.0f)", median, value[1], value[NR] }'
}
both() { echo "$(figure "$1" chromium) | $(figure "$1" firefox)"; }
raw=$(wc -c <"$page")
gzipped=$(gzip -9c "$page" | wc -c)
{
  echo "| figure (the page) | Chromium | Firefox | target |"
  echo "| ----------------- | -------: | ------: | -----: |"
  echo "| size of kelvano.html | $((raw / 1024)) KiB, $((gzipped / 1024)) KiB with gzip -9 | the same | < 100 KB gzipped |"
  echo "| load to the interface, ready for a file | $(both ready) | ≤ 300 ms |"
  echo "| load to both programs compiled | $(both compiled) | ≤ 300 ms |"
  echo "| the sample chosen to the program's first screen | $(both first-screen) | |"
  echo "| Y to the patched RB.EXE offered, 200 KiB sample | $(both y-sample) | |"
  echo "| Y to the patched RB.EXE offered, 40 MiB | $(both y-40mib) | |"
  echo "| the Linux KELVANO1's whole run, 200 KiB sample | $(figure linux-sample chromium firefox), beside both | | |"
  echo "| the Linux KELVANO1's whole run, 40 MiB | $(figure linux-40mib chromium firefox), beside both | | |"
  echo
  echo "Measured $(date -u +%Y-%m-%d): $runs run(s) each, medians with the lowest and highest, on"
  echo "$(nproc) CPUs with a load average of $(cut -d' ' -f1-3 /proc/loadavg) at the end;"
  echo "$(/usr/lib/chromium/chromium --version 2>/dev/null | head -n 1 | sed 's/ *$//'), $(/usr/bin/firefox-esr --version 2>/dev/null | head -n 1),"
  echo "the page built with emscripten $(emcc --version | head -n 1 | sed -n 's/.* \([0-9][0-9.]*\) .*/\1/p')."
} | "$here/../results-block.sh" "$here/../RESULTS.md" bench/web/page-bench.sh
sed -n '/<!-- bench\/web\/page-bench.sh: begin -->/,/<!-- bench\/web\/page-bench.sh: end -->/p' "$here/../RESULTS.md"
