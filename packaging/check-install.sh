#!/usr/bin/env bash
# Installs a build into a scratch prefix, stripped, and checks what a user gets
# there: the files in their places, stripped programs and their lower-case
# links, compressed man pages that groff takes without a warning, both programs
# running from it, and pages whose byte lists are what the installed programs
# really write to a sample RB.EXE.
#
#   check-install.sh BUILD_DIR MAKE_SAMPLE_PROGRAM [EMULATOR...]
#
# The environment names the variants, KELVANO_VARIANTS="1 2", each one's title line,
# KELVANO_TITLE_<digit>, and the closing lines, KELVANO_COMPLETE and KELVANO_CANCELLED:
# the test takes them from the rows and the catalogue (packaging/CMakeLists.txt).
# A cross build names its emulator, which then runs every program of the build.
set -euo pipefail

build=$1
make_sample=$2
emulator=("${@:3}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
read -r -a variants <<<"${KELVANO_VARIANTS:?the variants, from the rows}"
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --strip --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

installed=()
for variant in "${variants[@]}"; do installed+=("bin/KELVANO$variant" "share/man/man1/KELVANO$variant.1.gz"); done
for file in "${installed[@]}" \
            share/doc/kelvano/README.md share/doc/kelvano/copyright share/doc/kelvano/changelog.gz \
            share/doc/kelvano/docs/first-screen.svg; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
for variant in "${variants[@]}"; do
  program=KELVANO$variant
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  file -b "$prefix/bin/$program" | grep -q ', stripped' || fail "bin/$program is not stripped: $(file -b "$prefix/bin/$program")"
  [ "$(readlink "$prefix/bin/kelvano$variant")" = "$program" ] || fail "bin/kelvano$variant is no link to $program"
  [ "$(readlink "$prefix/share/man/man1/kelvano$variant.1.gz")" = "$program.1.gz" ] ||
    fail "man1/kelvano$variant.1.gz is no link to $program.1.gz"
  [ "$("${emulator[@]}" "$prefix/bin/kelvano$variant" --version)" = "$program 1.00" ] || fail "bin/kelvano$variant --version"
done
[ ! -e "$prefix/share/doc/kelvano/LICENSE" ] || fail "a second licence file beside copyright"
grep -q '^License: MIT$' "$prefix/share/doc/kelvano/copyright" || fail "copyright names no MIT licence"
grep -q 'THE SOFTWARE IS PROVIDED "AS IS"' "$prefix/share/doc/kelvano/copyright" || fail "copyright lacks the licence text"
grep -q '^Copyright: 2026 Kelvano team$' "$prefix/share/doc/kelvano/copyright" || fail "copyright lacks the copyright line"
# Anything left out above would stop the remaining checks from meaning much.
[ "$failures" -eq 0 ] || exit 1

# Runs an installed program in FOLDER with no controlling terminal, standard
# input from INPUT, and the dialogue in FOLDER/../OUT.
run_detached() {  # PROGRAM FOLDER INPUT OUT
  (cd "$2" && setsid -w "${emulator[@]}" "$prefix/bin/$1" <"$3" >"$4" 2>"$4.err")
}

title_of() {  # DIGIT
  local name=KELVANO_TITLE_$1
  echo "${!name:?the title line of KELVANO$1, from its row}"
}

# Hex bytes at decimal positions, "POS XX" a line, from every record of a page.
documented_bytes() {  # PAGE FIRST_ROUTINE_DECIMAL
  awk -v first="$2" '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1; return v }
    /^\.B \+[0-9A-F]+$/ {
      delta = hex(substr($2, 2))
      if ((getline line) <= 0 || line !~ /^[0-9A-F][0-9A-F]( [0-9A-F][0-9A-F])*$/) { print "BAD " $2; next }
      n = split(line, bytes, " ")
      for (i = 1; i <= n; i++) print first + delta + i - 1, bytes[i]
    }' "$1"
}

for variant in "${variants[@]}"; do
  program=KELVANO$variant
  page=$scratch/$program.1
  gzip -dc "$prefix/share/man/man1/$program.1.gz" >"$page"

  # The page: groff has nothing to say about it.
  if ! groff_out=$(groff -man -ww -z "$page" 2>&1) || [ -n "$groff_out" ]; then
    fail "groff -man -ww -z $program.1: ${groff_out:-non-zero status}"
  fi
  grep -q "^\.TH $program 1 [0-9]\{4\}-[0-9][0-9]-[0-9][0-9] " "$page" || fail "$program.1 has no .TH line for $program with its date"

  # No terminal, nothing on standard input: the dialogue on standard output,
  # cancelled, status 0.
  empty=$scratch/empty$variant
  mkdir "$empty"
  status=0
  run_detached "$program" "$empty" /dev/null "$scratch/cancel$variant.out" || status=$?
  out=$scratch/cancel$variant.out
  [ "$status" -eq 0 ] || fail "$program with empty input exited $status"
  grep -q "$program V1.00" "$out" || fail "$program does not show its title"
  grep -qF -- "$(title_of "$variant")" "$out" || fail "$program does not show its title line $(title_of "$variant")"
  grep -q 'Do You Want To Proceed With The Installation (Y/N)?' "$out" || fail "$program asks no question"
  grep -qF -- "$KELVANO_CANCELLED" "$out" || fail "$program with empty input does not close with $KELVANO_CANCELLED"
  [ ! -s "$out.err" ] || fail "$program wrote to standard error: $(cat "$out.err")"

  # A real patch of a sample folder, the second one's file in lower case as a
  # folder shared with a DOS emulator may have it.
  game=$scratch/game$variant
  sample_out=$("${emulator[@]}" "$make_sample" "$game")
  target=$game/RB.EXE
  if [ "$variant" -eq 2 ]; then mv "$target" "$game/rb.exe"; target=$game/rb.exe; fi
  cp "$target" "$scratch/original$variant"
  printf 'y' >"$scratch/yes"
  status=0
  run_detached "$program" "$game" "$scratch/yes" "$scratch/patch$variant.out" || status=$?
  [ "$status" -eq 0 ] || fail "$program patching the sample exited $status"
  grep -qF -- "$KELVANO_COMPLETE" "$scratch/patch$variant.out" || fail "$program did not complete the patch"
  [ "$(stat -c %s "$target")" -eq "$(stat -c %s "$scratch/original$variant")" ] ||
    fail "$program changed the size of RB.EXE"

  # Every byte the page lists is in the file, and nothing else changed.
  first_hex=$(sed -n 's/.*joystick routines at \([0-9A-F]*\) .*/\1/p' <<<"$sample_out")
  [ -n "$first_hex" ] || { fail "cannot read the first routine from: $sample_out"; continue; }
  documented_bytes "$page" "$((16#$first_hex))" >"$scratch/documented$variant"
  if grep -q '^BAD' "$scratch/documented$variant"; then
    fail "$program.1 has a record without a byte line: $(grep '^BAD' "$scratch/documented$variant")"
  fi
  listed=$(grep -vc '^BAD' "$scratch/documented$variant" || true)
  stated=$(sed -n 's/^That is \([0-9]*\) bytes in .*/\1/p' "$page")
  [ "$listed" = "$stated" ] || fail "$program.1 lists $listed bytes but says $stated"
  paste -d' ' <(od -An -v -tx1 -w1 "$scratch/original$variant") <(od -An -v -tx1 -w1 "$target") |
    awk -v page="$program.1" '
      NR == FNR { if ($1 != "BAD") want[$1] = $2; next }
      {
        pos = FNR - 1; was = toupper($1); now = toupper($2)
        if (pos in want) {
          if (now != want[pos]) { printf "%s says %s at %X; the file has %s\n", page, want[pos], pos, now; bad++ }
        } else if (was != now) { printf "%X changed %s to %s, which %s does not list\n", pos, was, now, page; bad++ }
      }
      END { exit bad > 0 }' "$scratch/documented$variant" - >"$scratch/compare$variant" ||
    fail "$program.1 and the patch disagree: $(head -5 "$scratch/compare$variant")"
done

[ "$failures" -eq 0 ] || exit 1
echo "install tree, programs and man pages: all checks passed"
