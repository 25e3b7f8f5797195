#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# scan-bench.sh DOSBUILD [WORK]: KELVANO1's scan under DOS against the floor of reading the
# same file, on a PC of fixed speed (DOSBox, bench/dos/dosbox.conf). For each 2 MiB target it
# times, by the PC's own clock (TIMER), READER going through the file in 2048-byte blocks,
# then KELVANO1 from start to end with "y" waiting, which scans the file and, as no target
# here holds the signature four times, patches nothing. Prints both times and their ratio.
# The PC runs 3000 instructions a millisecond, so the run takes about 15 s.
#   --results FILE   also writes the figures as a table into FILE (bench/RESULTS.md), in
#                    place of the ones there
set -euo pipefail
results=
if [ "${1:-}" = --results ]; then
  results=$2
  shift 2
fi
tools=$(cd "$1" && pwd)
work=${2:-$tools/scan-bench}
here=$(cd "$(dirname "$0")" && pwd)
size=$((2 * 1024 * 1024))

rm -rf "$work" && mkdir -p "$work/C"
# zeros: all 00h; random: bytes from a fixed seed, so BAh comes 1 in 256 and the file is the
# same on every run with the same awk; a BA 01 02 in it is broken, so that it is never
# recognised.
head -c $size /dev/zero >"$work/C/ZEROS.BIN"
LC_ALL=C awk -v n=$size 'BEGIN { srand(19); for (i = 0; i < n; ++i) printf "%c", int(rand() * 256) }' |
  LC_ALL=C sed 's/\xba\x01\x02/\xba\x01\x03/g' >"$work/C/RANDOM.BIN"
[ "$(stat -c %s "$work/C/RANDOM.BIN")" -eq $size ] || { echo "scan-bench: the random target came out short" >&2; exit 1; }

inputs=(ZEROS RANDOM)
{
  printf '@ECHO OFF\r\nT:\\TIMER start >NUL\r\n'
  for input in "${inputs[@]}"; do
    printf 'MD %s\r\nCOPY %s.BIN %s\\RB.EXE >NUL\r\nCD %s\r\n' "$input" "$input" "$input" "$input"
    printf 'T:\\TIMER >T0.TXT\r\nT:\\READER RB.EXE\r\nT:\\TIMER >T1.TXT\r\n'
    printf 'T:\\STUFKEYS y\r\nT:\\TIMER >T2.TXT\r\nT:\\KELVANO1 >OUT.TXT\r\nT:\\TIMER >T3.TXT\r\nT:\\SCRDUMP SCREEN.TXT\r\nCD ..\r\n'
  done
  printf 'EXIT\r\n'
} >"$work/C/RUN.BAT"

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work" \
  timeout 600 dosbox -conf "$here/dosbox.conf" -c "mount t \"$tools\"" -c "mount c \"$work/C\"" \
  -c "c:" -c "RUN.BAT" >"$work/dosbox.log" 2>&1 || true

# Milliseconds from the time in file $1 to the one in $2, each "TICKS COUNTS".
between() {
  read -r t0 c0 < <(tr -d '\r' <"$1")
  read -r t1 c1 < <(tr -d '\r' <"$2")
  awk -v t0="$t0" -v c0="$c0" -v t1="$t1" -v c1="$c1" 'BEGIN { printf "%.0f", ((t1 - t0) * 65536 + c1 - c0) / 1193.182 }'
}

printf '%-8s %10s %10s %7s\n' input "floor ms" "scan ms" ratio
table="| figure (DOS) | floor | whole run | ratio | target |
| ------------ | ----: | --------: | ----: | -----: |"
for input in "${inputs[@]}"; do
  folder=$work/C/$input
  [ -f "$folder/T3.TXT" ] || { echo "scan-bench: no time for $input (see $work/dosbox.log)" >&2; exit 1; }
  grep -q "Unrecognized Program Version" "$folder/SCREEN.TXT" && [ ! -s "$folder/OUT.TXT" ] ||
    { echo "scan-bench: KELVANO1 did not end as it should on $input:" >&2; cat "$folder/SCREEN.TXT" "$folder/OUT.TXT" >&2; exit 1; }
  cmp -s "$folder/RB.EXE" "$work/C/$input.BIN" || { echo "scan-bench: $input was changed" >&2; exit 1; }
  floor=$(between "$folder/T0.TXT" "$folder/T1.TXT")
  scan=$(between "$folder/T2.TXT" "$folder/T3.TXT")
  ratio=$(awk -v f="$floor" -v s="$scan" 'BEGIN { printf "%.2f", s / f }')
  printf '%-8s %10s %10s %7s\n' "$input" "$floor" "$scan" "$ratio"
  [ "$input" = ZEROS ] && name="all zeros" || name="random bytes"
  table+=$'\n'"| scan/floor, $name | $floor ms | $scan ms | $ratio | ≤ 3 |"
done
if [ -n "$results" ]; then
  printf '%s\n\nMeasured %s with %s.\n' "$table" "$(date -u +%Y-%m-%d)" "$(dosbox --version 2>/dev/null | grep -m 1 -o "DOSBox version [^,]*")" |
    "$here/../results-block.sh" "$results" "bench/dos/scan-bench.sh"
fi
