#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# cpu-cases.sh TOOLS WORK: the programs on an 8086, a 286 and a 386, in DOSBox-X. Below a 386
# one line says why and the status is 1, before any key is read or any file opened; on a 386
# the same run goes on as usual; and DOSBox-X's answer to a break in the check. Each row: processor | command | status | its standard
# output (a file) | a line that the screen must show ("" for none) | RB.EXE unchanged.
set -uo pipefail
tools=$1
work=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tools/CMakeCache.txt")  # as the programs show it
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../dos/judge-run.sh"

# The emulator is an npm package, installed once into the work folder from the pinned lock.
modules=$work/npm
if [ ! -d "$modules/node_modules/emulators" ]; then
  mkdir -p "$modules" && cp "$here/package.json" "$here/package-lock.json" "$modules/" &&
    npm ci --prefix "$modules" --no-audit --no-fund >"$work/npm.log" 2>&1 ||
    { echo "FAIL npm could not install the emulator (see $work/npm.log)"; exit 1; }
fi

refusal="This program needs a 386 or later processor."
unknown="RB.EXE is not a version these programs know: nothing can be patched"
cases=(
  "8086|KELVANO1 > OUT.TXT|1||$refusal"
  "286|KELVANO1 > OUT.TXT|1||$refusal"
  "286|KELVANO2 --version > OUT.TXT|1||$refusal"
  "286|KELVANO1 extra > OUT.TXT|1||$refusal"
  "386|KELVANO1 --version > OUT.TXT|0|KELVANO1 $version|"
  # A break during the check (BREAKIN: as the keyboard BIOS, or DOS, would make it) waits
  # for the line, then "^C" on the screen and 255.
  "386|BREAKIN read 1 break T:\\KELVANO1.COM /CHECK > OUT.TXT|255|$unknown|^C"
  "386|BREAKIN read 1 ctrlc T:\\KELVANO2.COM /CHECK > OUT.TXT|255|$unknown|^C"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r cpu command status output line <<<"$row"
  name="$cpu ${command%% >*}"
  folder="$work/${name// /_}"
  rm -rf "$folder" && mkdir -p "$folder"
  # A run that went on past the check would wait for the consent key and never end.
  head -c 4096 /dev/urandom >"$folder/RB.EXE"
  cp "$folder/RB.EXE" "$work/RB.EXE.before"
  # The emulator's own failure (status 3) is not the program's: that run is tried again.
  for try in 1 2 3 4 5 6 7 8; do
    NODE_PATH="$modules/node_modules" node "$here/dosboxx-run.js" "$cpu" "$tools" "$folder" "T:\\$command"
    ran=$?
    [ $ran -eq 3 ] || break
  done
  if [ $ran -ne 0 ]; then
    echo "FAIL $name: no result"
    failures=$((failures + 1))
    continue
  fi
  # Past the check, nothing may speak of the processor.
  judge_run "$name" "$folder" "$work/RB.EXE.before" "$status" "$output" "$line" 386 ||
    failures=$((failures + 1))
done
exit $((failures != 0))
