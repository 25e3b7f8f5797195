#!/usr/bin/env bash
# COMPILER SOURCE_DIR FLAGS...: with the build's own warning flags, the file without a case
# builds; each case does not, and stops with its own words.
set -uo pipefail
compiler=$1 root=$2
shift 2
file=$root/tests/compile/must_not_build.cc
flags=("$@")
build() { "$compiler" -std=c++20 -fsyntax-only "${flags[@]}" "$@" -I"$root" "$file" 2>&1; }
status=0
if ! out=$(build); then echo "the file without a case does not build:"; echo "$out"; status=1; fi
expect() {  # CASE WORDS
  if out=$(build -DCASE="$1"); then echo "case $1 builds"; status=1; return; fi
  grep -q -- "$2" <<<"$out" || { echo "case $1 stops, but not for \"$2\":"; echo "$out"; status=1; }
}
expect 1 "no matching function\|constraints not satisfied\|could not convert"
expect 2 "TheFirstHostHasNoHostBeforeIt"
expect 3 "Werror=switch"
exit $status
