#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# host-cases.sh TOOLS WORK [freedos]: the DOS host layer in DOSBox, through HOSTPROB; with
# "freedos", the cases that need no second look after the run, on FreeDOS in QEMU, where
# the game's files are drive B: (1). Neither loads SHARE, so both locks succeed: there is no
# lock to meet there.
set -uo pipefail
tools=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
run=$here/dosbox-run.sh
drive=2
if [ "${3:-}" = freedos ]; then
  run=$here/freedos-run.sh
  drive=1
  mkdir -p "$work/ver/C"
  "$run" "$tools" "$work/ver/C" VER >/dev/null 2>&1
  case $? in
    0) ;;
    2) echo "FreeDOS host cases skipped: no boot image"
       [ -z "${KELVANO_REQUIRE_FREEDOS:-}" ] && exit 77
       exit 1 ;;
    *) fail "FreeDOS: no result from VER" ;;
  esac
fi
# run_probe FOLDER COMMAND [KEY...]: the batch in DOSBox or on FreeDOS; T:\ names the tools.
run_probe() {
  local folder=$1 command=$2
  shift 2
  [ "$run" = "$here/dosbox-run.sh" ] || command=${command//T:\\/A:\\}
  "$run" "$tools" "$folder" "$command" "$@"
}

# Every call on a small file; then the file's bytes: "XY" written at 2, cut back to 6.
folder=$work/files/C
rm -rf "$work/files" && mkdir -p "$folder/DIR.EXE"
printf '0123456789abcdef' >"$folder/RB.EXE"
if run_probe "$folder" 'T:\HOSTPROB files > OUT.TXT'; then
  diff <(tr -d '\r' <"$folder/OUT.TXT") <(sed "s/^drive 2\$/drive $drive/" "$here/host_files.expected") ||
    fail "files: the calls gave other results"
  [ "$(cat "$folder/RB.EXE")" = "01XY45" ] || fail "files: RB.EXE holds '$(cat "$folder/RB.EXE")'"
else
  fail "files: no result"
fi

# vector_kept NAME VECTOR COMMAND: runs COMMAND in the folder of case NAME, between two
# looks at interrupt VECTOR, which must be the same before and after.
vector_kept() {
  local name=$1 vector=$2 command=$3
  folder=$work/$name/C
  rm -rf "$work/$name" && mkdir -p "$folder"
  DOS_AFTER="T:\\HOSTPROB vector $vector > AFTER.TXT" "$here/dosbox-run.sh" "$tools" "$folder" \
    "T:\\HOSTPROB vector $vector > BEFORE.TXT"$'\n'"$command" || { fail "$name: no result"; return 1; }
  [ -s "$folder/BEFORE.TXT" ] && cmp -s "$folder/BEFORE.TXT" "$folder/AFTER.TXT" ||
    fail "$name: vector $vector was $(cat "$folder/BEFORE.TXT"), is $(cat "$folder/AFTER.TXT")"
}
status_is() { [ "$(tr -d '\r ' <"$folder/STATUS.TXT")" = "$1" ] || fail "$2: status $(cat "$folder/STATUS.TXT")"; }

# DOSBox only: these look again after the program (DOS_AFTER), which the FreeDOS runner has not.
checked="host files, critical errors, keys"
if [ "$run" = "$here/dosbox-run.sh" ]; then
checked="host files, divide fault, breaks, critical errors, keys"
# A divide fault ends through the program's handler, and vector 0 is DOS's again afterwards.
if vector_kept divide 0 'T:\HOSTPROB divide'; then
  status_is 200 divide
  head -n 1 "$folder/SCREEN.TXT" | grep -q '^divide fault *'$'\r''$' || fail "divide: screen '$(head -n 1 "$folder/SCREEN.TXT")'"
fi

# Ctrl-Break and Ctrl-C act at once, or wait while held and then set the break flag; 1Bh
# is DOS's again afterwards.
if vector_kept breaks 1B 'T:\HOSTPROB breaks > OUT.TXT'; then
  status_is 255 breaks
  diff <(tr -d '\r' <"$folder/OUT.TXT") - <<<$'break flag 1\nheld, break flag 0\nreleased, break flag 1\ncontrol c released, break flag 1\ncontrol c, break flag 0' ||
    fail "breaks: other results"
fi

fi

# The critical-error exit fails the call only where DOS allows Fail, else ignores it (the
# number kept still fails the call); a number that no call took is not the next call's.
folder=$work/critical/C
rm -rf "$work/critical" && mkdir -p "$folder"
if run_probe "$folder" 'T:\HOSTPROB critical > OUT.TXT'; then
  diff <(tr -d '\r' <"$folder/OUT.TXT") - <<<$'fail allowed, answer 3\nfail not allowed, answer 0\nthen open NONE.EXE 2' ||
    fail "critical: other results"
else
  fail "critical: no result"
fi

# Whole keys: a character with no scan code, an extended key as 0 and its scan code (a
# grey arrow, E0h from the BIOS, the same as its keypad twin).
folder=$work/keys/C
rm -rf "$work/keys" && mkdir -p "$folder"
if run_probe "$folder" 'T:\HOSTPROB keys 4 > OUT.TXT' y @3B '#E048' '#0D1C'; then
  [ "$(tr -d '\r' <"$folder/OUT.TXT")" = "79:00 00:3B 00:48 0D:00 " ] || fail "keys: '$(cat "$folder/OUT.TXT")'"
else
  fail "keys: no result"
fi

# Another program that holds the file, as DOS with SHARE says it (32, 33, or the same through
# the critical-error exit), said as the Windows programs say it: a sharing violation, or
# access denied.
folder=$work/held/C
rm -rf "$work/held" && mkdir -p "$folder"
printf '0123456789' >"$folder/RB.EXE"
if run_probe "$folder" 'T:\HOSTPROB held > OUT.TXT'; then
  diff <(tr -d '\r' <"$folder/OUT.TXT") - <<'CALLS' || fail "held: other results"
open, sharing violation 163
read, lock violation 5
lock, lock violation 5
write, sharing violation 163
open, sharing violation as a critical error 163
read, lock violation as a critical error 5
close 0
CALLS
else
  fail "held: no result"
fi
checked+=", another holder"

# A stop's words on the screen break at a space before the last column, the cursor where
# the screen had it; into a file they stay one line.
folder=$work/words/C
rm -rf "$work/words" && mkdir -p "$folder"
line="KELVANO1: RB.EXE: write-protected disk (error 150): the disk is write-protected; take the protection off (the tab of a floppy), or copy the game to a disk that can be written, then run again"
if run_probe "$folder" 'T:\HOSTPROB words'; then
  diff <(head -n 4 "$folder/SCREEN.TXT" | tr -d '\r' | sed 's/ *$//') - <<'ROWS' || fail "words: other rows on the screen"
>KELVANO1: RB.EXE: write-protected disk (error 150): the disk is
write-protected; take the protection off (the tab of a floppy), or copy the
game to a disk that can be written, then run again

ROWS
  [ "$(cat "$folder/WORDS.TXT")" = "$line"$'\r' ] || fail "words: the file holds '$(cat "$folder/WORDS.TXT")'"
else
  fail "words: no result"
fi
checked+=", words"

[ "$failures" -eq 0 ] && echo "ok   $checked"
exit $((failures != 0))
