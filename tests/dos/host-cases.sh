#!/usr/bin/env bash
# host-cases.sh TOOLS WORK: the DOS host layer in DOSBox, through HOSTPROB.
# DOSBox loads no SHARE, so both locks succeed: there is no lock to meet there.
set -uo pipefail
tools=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Every call on a small file; then the file's bytes: "XY" written at 2, cut back to 6.
folder=$work/files/C
rm -rf "$work/files" && mkdir -p "$folder/DIR.EXE"
printf '0123456789abcdef' >"$folder/RB.EXE"
if "$here/dosbox-run.sh" "$tools" "$folder" 'T:\HOSTPROB files > OUT.TXT'; then
  diff <(tr -d '\r' <"$folder/OUT.TXT") "$here/host_files.expected" || fail "files: the calls gave other results"
  [ "$(cat "$folder/RB.EXE")" = "01XY45" ] || fail "files: RB.EXE holds '$(cat "$folder/RB.EXE")'"
else
  fail "files: no result"
fi

# A divide fault ends through the program's handler, and vector 0 is DOS's again afterwards.
folder=$work/divide/C
rm -rf "$work/divide" && mkdir -p "$folder"
if DOS_AFTER='T:\HOSTPROB vector 0 > AFTER.TXT' \
   "$here/dosbox-run.sh" "$tools" "$folder" 'T:\HOSTPROB vector 0 > BEFORE.TXT
T:\HOSTPROB divide'; then
  [ "$(tr -d '\r ' <"$folder/STATUS.TXT")" = 200 ] || fail "divide: status $(cat "$folder/STATUS.TXT")"
  head -n 1 "$folder/SCREEN.TXT" | grep -q '^divide fault *'$'\r''$' || fail "divide: screen '$(head -n 1 "$folder/SCREEN.TXT")'"
  [ -s "$folder/BEFORE.TXT" ] && cmp -s "$folder/BEFORE.TXT" "$folder/AFTER.TXT" ||
    fail "divide: vector 0 was $(cat "$folder/BEFORE.TXT"), is $(cat "$folder/AFTER.TXT")"
else
  fail "divide: no result"
fi

# Ctrl-Break and Ctrl-C act at once, or wait while held; 1Bh is DOS's again afterwards.
folder=$work/breaks/C
rm -rf "$work/breaks" && mkdir -p "$folder"
if DOS_AFTER='T:\HOSTPROB vector 1B > AFTER.TXT' \
   "$here/dosbox-run.sh" "$tools" "$folder" 'T:\HOSTPROB vector 1B > BEFORE.TXT
T:\HOSTPROB breaks > OUT.TXT'; then
  [ "$(tr -d '\r ' <"$folder/STATUS.TXT")" = 255 ] || fail "breaks: status $(cat "$folder/STATUS.TXT")"
  diff <(tr -d '\r' <"$folder/OUT.TXT") - <<<$'break flag 1\nheld, break flag 0\ncontrol c, break flag 1' ||
    fail "breaks: other results"
  [ -s "$folder/BEFORE.TXT" ] && cmp -s "$folder/BEFORE.TXT" "$folder/AFTER.TXT" ||
    fail "breaks: vector 1Bh was $(cat "$folder/BEFORE.TXT"), is $(cat "$folder/AFTER.TXT")"
else
  fail "breaks: no result"
fi

[ "$failures" -eq 0 ] && echo "ok   host files, divide fault, breaks"
exit $((failures != 0))
