#!/usr/bin/env bash
# Builds the DOS or the Windows ZIP, or the FreeDOS package, from a build tree into a
# scratch folder and checks what a user of that system finds in it: exactly the files
# named, under names DOS can hold, the programs as built, and texts that system's editors
# and TYPE show whole; in the FreeDOS package, the description that its installer reads.
#
#   check-zip.sh dos|windows|freedos BUILD_DIR ZIP_NAME FILE...
set -euo pipefail

host=$1
build=$2
zip_name=$3
shift 3
expected=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch/out") \
     >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
zip=$scratch/out/$zip_name
[ -f "$zip" ] || { ls "$scratch/out" >&2; echo "FAIL: no $zip_name" >&2; exit 1; }

short_name='^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$'
if [ "$host" != windows ]; then
  [[ "$zip_name" =~ $short_name ]] || fail "the ZIP's own name $zip_name is no DOS name"
fi

# The Windows ZIP keeps its files in one folder of the package's name; the DOS one has none.
zipinfo -1 "$zip" >"$scratch/entries"
prefix=""
if [ "$host" = windows ]; then
  prefix="${zip_name%.zip}/"
fi
if grep -v "^$prefix" "$scratch/entries" >"$scratch/outside"; then
  fail "the ZIP has entries outside $prefix: $(tr '\n' ' ' <"$scratch/outside")"
fi
# The FreeDOS package keeps its folders as entries of their own, as its installer makes them.
sed -n "s|^$prefix||p" "$scratch/entries" | grep -v '^$' | grep -v '/$' | sort >"$scratch/files"
printf '%s\n' "${expected[@]}" | sort >"$scratch/wanted"
if [ "$host" = dos ] && grep -q / "$scratch/entries"; then
  fail "the ZIP has folders: $(tr '\n' ' ' <"$scratch/entries")"
fi
diff -u "$scratch/wanted" "$scratch/files" >"$scratch/diff" ||
  fail "the ZIP holds other files than ${expected[*]}: $(cat "$scratch/diff")"
for name in "${expected[@]}"; do
  IFS=/ read -ra parts <<<"$name"
  for part in "${parts[@]}"; do
    [[ "$part" =~ $short_name ]] || fail "$name is no upper-case 8.3 name"
  done
done

mkdir "$scratch/unpacked"
unzip -q "$zip" -d "$scratch/unpacked"
root=$scratch/unpacked/$prefix

for name in "${expected[@]}"; do
  file=$root/$name
  [ -f "$file" ] || continue
  case "$name" in
    *.COM)
      cmp -s "$file" "$build/${name##*/}" || fail "$name is not the program as built" ;;
    *.EXE)
      [ "$(head -c 2 "$file")" = MZ ] || fail "$name is no Windows program" ;;
    *.TXT|*.LSM)
      # Every line ends in CR LF; plain ASCII, at most 79 columns (an 80th would wrap
      # on the PC screen and leave an empty row after it).
      if LC_ALL=C grep -naP '[^\x20-\x7E\r]' "$file" >"$scratch/bad"; then
        fail "$name has bytes other than printable ASCII: $(head -c 200 "$scratch/bad")"
      fi
      [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$name does not end in CR LF"
      LC_ALL=C awk -v name="$name" '
        !/\r$/ { printf "FAIL: %s line %d does not end in CR LF\n", name, NR > "/dev/stderr"; bad = 1 }
        { sub(/\r$/, "") }
        /\r/ { printf "FAIL: %s line %d holds a lone CR\n", name, NR > "/dev/stderr"; bad = 1 }
        length($0) > 79 { printf "FAIL: %s line %d is %d columns\n", name, NR, length($0) > "/dev/stderr"; bad = 1 }
        END { exit bad }' "$file" || failures=$((failures + 1))
      if grep -q '@[A-Z_]*@' "$file"; then
        fail "$name keeps a placeholder: $(grep -o '@[A-Z_]*@' "$file" | head -1)"
      fi ;;
  esac
done

# The README.TXT is its source in packaging/ with CR LF and the version: what it tells a
# user of that system, and that it lists the programs' own words, the documents' check
# (tests/documents_test.cc) holds of that source.
readme=$root/README.TXT
[ "$host" != freedos ] || readme=$root/DOC/KELVANO/README.TXT
source_readme=$(dirname "$0")/README-$([ "$host" = windows ] && echo WINDOWS || echo DOS).TXT
if [ -f "$readme" ] && ! diff -q <(tr -d '\r' <"$readme") \
     <(sed "s/@PROJECT_VERSION@/$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")/" "$source_readme") \
     >/dev/null; then
  fail "README.TXT is not $source_readme as configured"
fi

# The description: "Begin3", a line for each field, "End"; the version the programs show.
lsm=$root/APPINFO/KELVANO.LSM
if [ "$host" = freedos ] && [ -f "$lsm" ]; then
  lines=$(tr -d '\r' <"$lsm")
  [ "$(head -n 1 <<<"$lines")" = Begin3 ] && [ "$(tail -n 1 <<<"$lines")" = End ] ||
    fail "KELVANO.LSM is not Begin3 ... End"
  for field in Title Version Entered-date Description Author Platforms Copying-policy; do
    grep -qE "^$field: +[^ ]" <<<"$lines" || fail "KELVANO.LSM has no $field"
  done
  version=$(sed -n 's/^Version: *//p' <<<"$lines")
  # Not a pipe: grep -q leaves at the first match, and strings, cut off, would fail it.
  grep -qF -- "V$version " <(strings "$root/BIN/KELVANO1.COM") || fail "KELVANO.LSM's version $version is not the programs'"
  grep -qE '^Entered-date: +[0-9]{4}-[0-9]{2}-[0-9]{2}$' <<<"$lines" || fail "KELVANO.LSM's date is not YYYY-MM-DD"
  if grep -vE '^(Begin3|End|[A-Za-z-]+: .*)$' <<<"$lines" >"$scratch/odd"; then
    fail "KELVANO.LSM has lines that are no field: $(head -n 3 "$scratch/odd")"
  fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "the $host ZIP holds ${expected[*]} as a user of that system reads them"
