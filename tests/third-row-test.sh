#!/usr/bin/env bash
# SOURCE_DIR: builds the programs with a third row of the tests' own (tests/third_row.h,
# never shipped) and shows that a variant more is a row and a list entry: KELVANO3 is
# built and installed with its manual page, whose records are the bytes it really writes
# (the install check), and every program's check names what the others left.
set -euo pipefail
root=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
jobs=${JOBS:-4}
quietly() { "${@:2}" >"$build/$1.log" 2>&1 || { cat "$build/$1.log"; exit 1; }; }

quietly configure cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DKELVANO_VARIANTS="1;2;3" \
  -DKELVANO_TEST_ROWS="$root/tests/third_row.h"
quietly build cmake --build "$build" -j"$jobs" --target kelvano_programs kelvano_compressed_docs kelvano_make_sample
quietly install-check ctest --test-dir "$build" -R '^packaging\.install_tree$' --output-on-failure --no-tests=error

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() {  # PROGRAM STATUS WORDS: its --check on the folder's RB.EXE
  local out status=0
  out=$(cd "$build/game" && "$build/$1" --check) || status=$?
  [ "$status" -eq "$2" ] || fail "$1 --check: status $status, not $2 ($out)"
  grep -qF -- "$3" <<<"$out" || fail "$1 --check: '$out' does not say '$3'"
}
"$build/tools/kelvano_make_sample" "$build/game" >/dev/null
check KELVANO3 120 "KELVANO3 can patch it"
(cd "$build/game" && "$build/KELVANO3" <<<y >/dev/null) || fail "KELVANO3 did not patch"
check KELVANO3 121 "KELVANO3's whole patch"
# KELVANO1 writes the same places as the third row, KELVANO2 one more: both may write over it.
check KELVANO1 123 "KELVANO3's whole patch: KELVANO1 can patch it in its place"
check KELVANO2 123 "KELVANO3's whole patch: KELVANO2 can patch it in its place"
(cd "$build/game" && "$build/KELVANO2" <<<y >/dev/null) || fail "KELVANO2 did not patch"
check KELVANO3 123 "KELVANO2's whole patch: restore your backup to use KELVANO3"
[ "$failures" -eq 0 ] || exit 1
echo "third row: built, installed with its page, recognised and checked"
