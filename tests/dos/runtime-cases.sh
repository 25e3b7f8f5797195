#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# runtime-cases.sh TOOLS WORK: the DOS runtime and the two test tools, run in DOSBox.
# Each row: the probe's words | keys to stuff | exit status | the screen's first line.
# The probe reads keys as the program does (INT 16h, AH=00h), which shows a grey arrow (E0h)
# as an extended key (00h).
set -uo pipefail
tools=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

cases=(
  "checks||0|ok"
  "nomemory||203|failure stop 203"
  "toolong||203|failure stop 203"
  "status 255||255|"
  "keys 6|y N @3B #0D1C #E048 7|0|79:15 4E:31 00:3B 0D:1C 00:48 37:08"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r words keys status line <<<"$row"
  folder="$work/${words// /_}/C"
  rm -rf "${folder%/C}" && mkdir -p "$folder"
  # shellcheck disable=SC2086  # the keys are one word each
  if ! "$here/dosbox-run.sh" "$tools" "$folder" "T:\\RTPROBE $words" $keys; then
    failures=$((failures + 1))
    continue
  fi
  got_status=$(tr -d '\r ' <"$folder/STATUS.TXT")
  got_line=$(head -n 1 "$folder/SCREEN.TXT" | tr -d '\r' | sed 's/ *$//')
  if [ "$got_status" != "$status" ] || [ "$got_line" != "$line" ]; then
    echo "FAIL $words: status $got_status, screen '$got_line'; wanted $status, '$line'"
    failures=$((failures + 1))
  else
    echo "ok   $words"
  fi
done
exit $((failures != 0))
