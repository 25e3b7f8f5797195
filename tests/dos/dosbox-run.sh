#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# dosbox-run.sh TOOLS FOLDER COMMAND [KEY...]
# Runs COMMAND (one or more lines) once in DOSBox with no display: FOLDER is drive C: and the current folder,
# TOOLS (where the .COM programs were built) is drive T:. The keys, as STUFKEYS reads them,
# wait in the keyboard buffer before COMMAND starts. Afterwards FOLDER holds STATUS.TXT
# (COMMAND's exit status) and SCREEN.TXT (the text screen and cursor, from SCRDUMP).
# DOS_AFTER, if set, is one more DOS command line run after those two are taken;
# DOSBOX_TIMEOUT (seconds, 60 if unset) ends a run that waits for a key it never gets;
# DOSBOX_MACHINE (cga, tandy, ...; unset: dosbox.conf's VGA) is the display DOSBox emulates.
set -euo pipefail
tools=$(cd "$1" && pwd)
folder=$(cd "$2" && pwd)
command=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

{
  printf '@ECHO OFF\r\nCLS\r\n'
  [ $# -eq 0 ] || printf 'T:\\STUFKEYS %s\r\n' "$*"
  printf '%s\r\n' "${command//$'\n'/$'\r\n'}"
  # ERRORLEVEL n holds for every status of n or more, so the last line that holds wins. (A
  # redirection on an IF line opens its file even when the test fails, hence the variable.)
  printf 'SET STATUS=0\r\n'
  for n in $(seq 1 255); do printf 'IF ERRORLEVEL %d SET STATUS=%d\r\n' "$n" "$n"; done
  printf 'ECHO %%STATUS%% >C:\\STATUS.TXT\r\nT:\\SCRDUMP C:\\SCREEN.TXT\r\n'
  [ -z "${DOS_AFTER:-}" ] || printf '%s\r\n' "$DOS_AFTER"
  printf 'EXIT\r\n'
} >"$folder/RUN.BAT"
rm -f "$folder/STATUS.TXT" "$folder/SCREEN.TXT"

machine=()
if [ -n "${DOSBOX_MACHINE:-}" ]; then
  printf '[dosbox]\nmachine=%s\n' "$DOSBOX_MACHINE" >"$folder/../machine.conf"
  machine=(-conf "$folder/../machine.conf")
fi
# A run that waits for a key it never gets ends here, without the two files.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$folder/.." \
  timeout ${DOSBOX_TIMEOUT:-60} dosbox -conf "$here/dosbox.conf" "${machine[@]}" -c "mount t \"$tools\"" -c "mount c \"$folder\"" \
  -c "c:" -c "RUN.BAT" >"$folder/../dosbox.log" 2>&1 || true
[ -f "$folder/STATUS.TXT" ] && [ -f "$folder/SCREEN.TXT" ] || {
  echo "dosbox-run: no result from '$command' (see $folder/../dosbox.log)" >&2
  exit 1
}
