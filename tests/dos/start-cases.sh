#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# start-cases.sh TOOLS WORK: how the programs start in DOSBox when the PC is not as they
# need it. Each row: the command | its exit status | its standard output (OUT.TXT) | a line
# that the screen must show | the video mode and columns that the BIOS data area holds
# afterwards (SCRDUMP's "mode" line; empty: not looked at) | the machine DOSBox emulates
# (empty: the VGA of dosbox.conf). RB.EXE, a random file, must come out unchanged in every
# row.
set -uo pipefail
tools=$1
work=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tools/CMakeCache.txt")  # as the programs show it
here=$(cd "$(dirname "$0")" && pwd)
. "$here/judge-run.sh"

no_memory="Not enough memory: this program needs 64 KB free."
cases=(
  # Too little memory for the one segment: a line, 203, and nothing opened. (With less than
  # the file and its prefix, about 50 KB, DOS itself refuses to start it.)
  "T:\\LOWMEM 56 T:\\KELVANO1.COM > OUT.TXT|203||$no_memory"
  "T:\\LOWMEM 60 T:\\KELVANO2.COM --version > OUT.TXT|203||$no_memory"
  "T:\\LOWMEM 80 T:\\KELVANO1.COM --version > OUT.TXT|0|KELVANO1 $version|"
  # The dialogue on the page on show, whichever it is.
  "T:\\VIDEO page 1\nT:\\STUFKEYS n\nT:\\KELVANO1 > OUT.TXT|0||Patch Cancelled|03 80"
  "T:\\VIDEO page 3\nT:\\STUFKEYS y\nT:\\KELVANO2 > OUT.TXT|0||  Unrecognized Program Version - RB.EXE Could Not Be Patched|03 80"
  # Started in a graphics mode, the run ends in it again.
  "T:\\VIDEO mode 13\nT:\\STUFKEYS n\nT:\\KELVANO1 > OUT.TXT|0|||13 40"
  # So in 40-column text, on a VGA and on a CGA: the run's rows shown again in it, broken
  # at spaces.
  "T:\\VIDEO mode 0\nT:\\STUFKEYS n\nT:\\KELVANO1 > OUT.TXT|0||Patch Cancelled|00 40"
  "T:\\VIDEO mode 1\nT:\\STUFKEYS y\nT:\\KELVANO2 > OUT.TXT|0||Zururo Installation Patch Program|01 40"
  "T:\\VIDEO mode 0\nT:\\STUFKEYS y\nT:\\KELVANO1 > OUT.TXT|0||Patch Cancelled|00 40|cga"
  "T:\\VIDEO mode 1\nT:\\STUFKEYS y\nT:\\KELVANO2 > OUT.TXT|0||Could Not Be Patched|01 40|cga"
  # The check's line, broken at a space for 40 columns, in the mode it found.
  "T:\\VIDEO mode 1\nT:\\KELVANO1 /CHECK|125||know: nothing can be patched|01 40"
)

failures=0
number=0
for row in "${cases[@]}"; do
  number=$((number + 1))
  IFS='|' read -r command status output line mode machine <<<"$row"
  label=${command//\\n/; }
  label=${label%% >*}
  command=${command//\\n/$'\n'}
  name=case$number
  folder="$work/$name/C"
  rm -rf "$work/$name" && mkdir -p "$folder"
  head -c 4096 /dev/urandom >"$folder/RB.EXE"
  cp "$folder/RB.EXE" "$work/$name/RB.EXE.before"
  if ! DOSBOX_MACHINE=$machine "$here/dosbox-run.sh" "$tools" "$folder" "$command"; then
    failures=$((failures + 1))
    continue
  fi
  touch "$folder/OUT.TXT"  # a row that does not redirect has none
  judge_run "$label${machine:+ ($machine)}" "$folder" "$work/$name/RB.EXE.before" "$status" "$output" "$line" ||
    failures=$((failures + 1))
  if [ -n "$mode" ] && ! grep -qx "mode $mode"$'\r' "$folder/SCREEN.TXT"; then
    echo "FAIL $label: the BIOS data area says '$(grep '^mode' "$folder/SCREEN.TXT")', wanted 'mode $mode'"
    failures=$((failures + 1))
  fi
done
exit $((failures != 0))
