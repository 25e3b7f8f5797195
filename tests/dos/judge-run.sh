# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Sourced by the DOS case scripts. judge_run NAME FOLDER BEFORE STATUS OUTPUT LINE [ABSENT]:
# after a run that left STATUS.TXT, OUT.TXT and SCREEN.TXT in FOLDER, says "ok" or "FAIL"
# with what differs: the status, the standard output, LINE on the screen once (or, where
# LINE is empty, no ABSENT anywhere on it), and RB.EXE byte for byte as BEFORE. Returns 1
# on a failure.
judge_run() {
  local name=$1 folder=$2 before=$3 status=$4 output=$5 line=$6 absent=${7:-}
  local got_status got_output screen problem=""
  got_status=$(tr -d '\r ' <"$folder/STATUS.TXT")
  got_output=$(tr -d '\r' <"$folder/OUT.TXT")
  screen=$(tr -d '\r' <"$folder/SCREEN.TXT" | sed 's/ *$//')
  [ "$got_status" = "$status" ] || problem+=" status $got_status, wanted $status;"
  [ "$got_output" = "$output" ] || problem+=" standard output '$got_output', wanted '$output';"
  if [ -n "$line" ]; then
    [ "$(grep -cxF "$line" <<<"$screen")" = 1 ] || problem+=" the screen lacks '$line' once;"
  elif [ -n "$absent" ]; then
    grep -qF "$absent" <<<"$screen" && problem+=" the screen shows '$absent';"
  fi
  cmp -s "$before" "$folder/RB.EXE" || problem+=" RB.EXE changed;"
  if [ -n "$problem" ]; then
    echo "FAIL $name:$problem"
    printf '%s\n' "$screen" | grep -v '^$' | sed 's/^/  screen: /'
    return 1
  fi
  echo "ok   $name"
}
