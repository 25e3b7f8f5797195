#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# start-cases.sh TOOLS WORK: how the programs start in DOSBox when the PC is not as they
# need it. Each row: the command | its exit status | its standard output (OUT.TXT) | a line
# that the screen must show. RB.EXE, a random file, must come out unchanged in every row.
set -uo pipefail
tools=$1
work=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tools/CMakeCache.txt")  # as the programs show it
here=$(cd "$(dirname "$0")" && pwd)
. "$here/judge-run.sh"

no_memory="Not enough memory: this program needs 64 KB free."
cases=(
  # Too little memory for the one segment: a line, 203, and nothing opened.
  "T:\\LOWMEM 50 T:\\KELVANO1.COM > OUT.TXT|203||$no_memory"
  "T:\\LOWMEM 60 T:\\KELVANO2.COM --version > OUT.TXT|203||$no_memory"
  "T:\\LOWMEM 80 T:\\KELVANO1.COM --version > OUT.TXT|0|KELVANO1 $version|"
  # The dialogue on the page on show, whichever it is.
  "T:\\VIDEO page 1\nT:\\STUFKEYS n\nT:\\KELVANO1 > OUT.TXT|0||Patch Cancelled"
  "T:\\VIDEO page 3\nT:\\STUFKEYS y\nT:\\KELVANO2 > OUT.TXT|0||  Unrecognized Program Version - RB.EXE Could Not Be Patched"
  # Started in a graphics mode, the run ends in 80-column text with its last lines there.
  "T:\\VIDEO mode 13\nT:\\STUFKEYS n\nT:\\KELVANO1 > OUT.TXT|0||Patch Cancelled"
  # So in 40-column text (SCRDUMP reads 80-column text only): the title whole on its row.
  "T:\\VIDEO mode 0\nT:\\STUFKEYS n\nT:\\KELVANO1 > OUT.TXT|0||Patch Cancelled"
  "T:\\VIDEO mode 1\nT:\\STUFKEYS y\nT:\\KELVANO2 > OUT.TXT|0||     KELVANO2 V$version Zododedi/Dedi Zururo Installation Patch Program"
)

failures=0
number=0
for row in "${cases[@]}"; do
  number=$((number + 1))
  IFS='|' read -r command status output line <<<"$row"
  label=${command//\\n/; }
  label=${label%% >*}
  command=${command//\\n/$'\n'}
  name=case$number
  folder="$work/$name/C"
  rm -rf "$work/$name" && mkdir -p "$folder"
  head -c 4096 /dev/urandom >"$folder/RB.EXE"
  cp "$folder/RB.EXE" "$work/$name/RB.EXE.before"
  if ! "$here/dosbox-run.sh" "$tools" "$folder" "$command"; then
    failures=$((failures + 1))
    continue
  fi
  judge_run "$label" "$folder" "$work/$name/RB.EXE.before" "$status" "$output" "$line" ||
    failures=$((failures + 1))
done
exit $((failures != 0))
