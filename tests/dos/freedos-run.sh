#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# freedos-run.sh TOOLS FOLDER COMMAND [KEY...]
# Runs COMMAND (one or more lines) once on FreeDOS in QEMU with no display, as dosbox-run.sh
# does in DOSBox. A copy of the FreeDOS boot floppy is drive A: and holds the .COM programs
# built in TOOLS; FOLDER's files are the second floppy, drive B:, made afresh, and the current
# drive. The keys, as STUFKEYS reads them, wait in the keyboard buffer before COMMAND starts.
# Afterwards FOLDER holds what B: holds, and STATUS.TXT (COMMAND's exit status), SCREEN.TXT
# (the text screen and cursor, as SCRDUMP writes them) and ENDED.TXT (what ENDQEMU found
# waiting for DOS after the batch: "keys N break B"), and every file that COMMAND wrote into
# A:\OUT (a place to write to when B: is write-protected).
#   FREEDOS_IMAGE   the boot floppy (never written); unset: ../shared/freedos/boot.img beside
#                   the source tree
#   FREEDOS_TYPE    "TEXT|KEY..." lines: when TEXT shows on the screen (or, for "read>N",
#                   once QEMU has read more than N bytes of its disks since the line
#                   before fired: a program's progress where it shows none), QEMU's keyboard types
#                   the keys (monitor sendkey names, as ctrl-pause for Ctrl-Break), in order;
#                   the screen right after each line's keys goes into TYPED.TXT, 25 rows each
#   FREEDOS_LOCKED  set: B: is a write-protected disk
#   FREEDOS_BOOT_TREE  a folder whose files and folders go onto A: as well
#   DOS_TIMEOUT     seconds (60 if unset) before a run that never ends is given up
# Files in FOLDER that the owner may not write are read-only on B:. The entries on B: take
# the files' times, and the files afterwards the entries' (to FAT's 2 seconds).
set -euo pipefail
tools=$(cd "$1" && pwd)
folder=$(cd "$2" && pwd)
command=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
image=${FREEDOS_IMAGE:-$here/../../../shared/freedos/boot.img}
[ -r "$image" ] || { echo "freedos-run: no boot image at $image" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/freedos-run.XXXXXX")
qemu_pid=
cleanup() {
  [ -z "$qemu_pid" ] || kill "$qemu_pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
log=$folder/../freedos.log
crlf() { printf '%s\r\n' "$@"; }

cp "$image" "$work/a.img"
chmod u+w "$work/a.img"
{
  crlf '@ECHO OFF' 'CLS' 'B:'
  [ $# -eq 0 ] || crlf "A:\\STUFKEYS $*"
  crlf "${command//$'\n'/$'\r\n'}"
  # ERRORLEVEL n holds for every status of n or more, so the last line that holds wins.
  crlf 'SET STATUS=0'
  for n in $(seq 1 255); do crlf "IF ERRORLEVEL $n SET STATUS=$n"; done
  crlf 'ECHO %STATUS% >A:\STATUS.TXT' 'A:\ENDQEMU'
} >"$work/AUTOEXEC.BAT"
mcopy -o -i "$work/a.img" "$work/AUTOEXEC.BAT" ::AUTOEXEC.BAT
mcopy -o -i "$work/a.img" "$tools"/*.COM ::
mmd -i "$work/a.img" ::OUT
[ -z "${FREEDOS_BOOT_TREE:-}" ] || mcopy -s -i "$work/a.img" "$FREEDOS_BOOT_TREE"/* ::

mkfs.fat -C "$work/b.img" 1440 >/dev/null
if [ -n "$(ls -A "$folder")" ]; then
  mcopy -s -m -i "$work/b.img" "$folder"/* ::
  while IFS= read -r -d '' file; do
    mattrib -i "$work/b.img" +r "::${file#"$folder"}"
  done < <(find "$folder" -type f ! -perm -u+w -print0)
fi

mkfifo "$work/monitor.in" "$work/monitor.out"
locked=
[ -z "${FREEDOS_LOCKED:-}" ] || locked=,readonly=on
qemu-system-i386 -display none -no-reboot -m 4 -boot a \
  -drive "file=$work/a.img,if=floppy,index=0,format=raw" \
  -drive "file=$work/b.img,if=floppy,index=1,format=raw$locked" \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 -debugcon "file:$work/debug.txt" \
  -monitor "pipe:$work/monitor" >"$log" 2>&1 &
qemu_pid=$!
exec 3>"$work/monitor.in"
cat "$work/monitor.out" >"$work/monitor.txt" &

monitor() { printf '%s\n' "$*" >&3; }
# save ADDRESS LENGTH FILE: guest memory into FILE, once the monitor has written it whole.
save() {
  rm -f "$3"
  monitor "pmemsave $1 $2 \"$3\""
  until [ -f "$3" ] && [ "$(stat -c %s "$3")" -eq "$2" ]; do
    kill -0 "$qemu_pid" 2>/dev/null || return 1
    sleep 0.02
  done
}
# The screen's characters (code page 437 bytes), 25 lines of 80, from the text memory
# (character, attribute).
screen_text() {
  perl -e 'local $/; my @cells = unpack("(aa)*", <STDIN>);
           print join("", @cells[grep { $_ % 2 == 0 } 0 .. $#cells]) =~ s/(.{80})/$1\n/sgr' <"$1"
}
deadline=$((SECONDS + ${DOS_TIMEOUT:-60}))
in_time() { [ "$SECONDS" -lt "$deadline" ] && kill -0 "$qemu_pid" 2>/dev/null; }
# Ends the run as a failure, with the screen and the processor's registers in the log.
give_up() {
  { echo "freedos-run: $1; the screen:"; save 0xb8000 4000 "$work/screen.bin" && screen_text "$work/screen.bin"; } >>"$log"
  monitor "info registers"
  sleep 0.3
  sed -n '/^EAX=/,/^EFER/p' "$work/monitor.txt" | tail -n 30 >>"$log"
  echo "freedos-run: $1 (see $log)" >&2
  exit 1
}

# The bytes QEMU has read so far, its disk images' included (its monitor counts no floppy's).
read_by_qemu() { awk '/^rchar:/ { print $2 }' "/proc/$qemu_pid/io"; }
read_mark=0
shows() {  # TEXT
  case $1 in
    'read>'*) [ $(($(read_by_qemu) - read_mark)) -gt "${1#read>}" ] ;;
    *) save 0xb8000 4000 "$work/screen.bin" && screen_text "$work/screen.bin" | grep -qF -- "$1" ;;
  esac
}
while IFS='|' read -r text keys; do
  [ -n "$text" ] || continue
  while in_time; do
    shows "$text" && break
    sleep 0.02
  done
  read_mark=$(read_by_qemu)
  for key in $keys; do monitor "sendkey $key"; done
  save 0xb8000 4000 "$work/screen.bin" && screen_text "$work/screen.bin" | sed 's/$/\r/' >>"$work/TYPED.TXT"
done <<<"${FREEDOS_TYPE:-}"

# ENDQEMU's line on the debug console: the batch is done and waits for a key.
until grep -q '^keys' "$work/debug.txt" 2>/dev/null; do
  in_time || give_up "no result from '$command'"
  sleep 0.05
done
save 0xb8000 4000 "$work/screen.bin"
save 0x450 2 "$work/cursor.bin"
read -r column row < <(od -An -tu1 "$work/cursor.bin")
{
  screen_text "$work/screen.bin" | sed 's/$/\r/'
  printf 'cursor %d %d\r\n' "$row" "$column"
} >"$work/SCREEN.TXT"
head -n 1 "$work/debug.txt" >"$work/ENDED.TXT"
monitor "sendkey ret"
while kill -0 "$qemu_pid" 2>/dev/null; do
  in_time || give_up "QEMU did not end"
  sleep 0.02
done
qemu_pid=

find "$folder" -mindepth 1 -delete
mcopy -s -n -m -i "$work/b.img" '::*' "$folder/" 2>/dev/null || true
mcopy -n -i "$work/a.img" ::STATUS.TXT "$folder/STATUS.TXT"
mcopy -n -i "$work/a.img" '::OUT/*' "$folder/" 2>/dev/null || true
cp "$work/SCREEN.TXT" "$work/ENDED.TXT" "$folder/"
[ ! -f "$work/TYPED.TXT" ] || cp "$work/TYPED.TXT" "$folder/"
