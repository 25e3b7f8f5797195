#!/usr/bin/env bash
# start-cases.sh TOOLS WORK: how the programs start in DOSBox when the PC is not as they
# need it. Each row: the command | its exit status | its standard output (OUT.TXT) | a line
# that the screen must show. RB.EXE, a random file, must come out unchanged in every row.
set -uo pipefail
tools=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

no_memory="Not enough memory: this program needs 64 KB free."
cases=(
  # Too little memory for the one segment: a line, 203, and nothing opened.
  "T:\\LOWMEM 50 T:\\KELVANO1.COM > OUT.TXT|203||$no_memory"
  "T:\\LOWMEM 60 T:\\KELVANO2.COM --version > OUT.TXT|203||$no_memory"
  "T:\\LOWMEM 80 T:\\KELVANO1.COM --version > OUT.TXT|0|KELVANO1 1.00|"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r command status output line <<<"$row"
  name=$(tr -c 'A-Za-z0-9\n' _ <<<"${command%% >*}")
  folder="$work/$name/C"
  rm -rf "$work/$name" && mkdir -p "$folder"
  head -c 4096 /dev/urandom >"$folder/RB.EXE"
  cp "$folder/RB.EXE" "$work/$name/RB.EXE.before"
  if ! "$here/dosbox-run.sh" "$tools" "$folder" "$command"; then
    failures=$((failures + 1))
    continue
  fi
  got_status=$(tr -d '\r ' <"$folder/STATUS.TXT")
  got_output=$(tr -d '\r' <"$folder/OUT.TXT")
  screen=$(tr -d '\r' <"$folder/SCREEN.TXT" | sed 's/ *$//')
  problem=""
  [ "$got_status" = "$status" ] || problem+=" status $got_status, wanted $status;"
  [ "$got_output" = "$output" ] || problem+=" standard output '$got_output', wanted '$output';"
  [ -z "$line" ] || [ "$(grep -cxF "$line" <<<"$screen")" = 1 ] || problem+=" the screen lacks '$line' once;"
  cmp -s "$work/$name/RB.EXE.before" "$folder/RB.EXE" || problem+=" RB.EXE changed;"
  if [ -n "$problem" ]; then
    echo "FAIL ${command%% >*}:$problem"
    failures=$((failures + 1))
  else
    echo "ok   ${command%% >*}"
  fi
done
exit $((failures != 0))
