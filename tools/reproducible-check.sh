#!/usr/bin/env bash
# Builds every program and package twice from one source, in two folders of different
# names and depths, and compares the two byte for byte, as Debian's reproducible-builds
# tests do: the Linux programs with their .deb and tar.gz, for x86-64 and for each cross
# target; the Windows programs with their ZIP; the DOS programs with theirs; the web page.
# Any file that
# differs, or any program that holds the name of the folder it was built in, fails it.
#
#   tools/reproducible-check.sh [BUILD...]    (default: linux aarch64 armhf s390x windows dos web)
#
# Needs the packages of tools/install-deps.sh --windows --dos --cross --web. The source is the
# work tree's files as git lists them, so changes not yet committed are checked too; the
# time stamps come from SOURCE_DATE_EPOCH, or the last commit's time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(linux aarch64 armhf s390x windows dos web)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
started=$(date +%s)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvano-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
copies=("$scratch/one/src" "$scratch/second-folder/deeper/kelvano-sources")
for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$copy"
done

quietly() {  # LOG COMMAND...: the command's output only when it fails
  "${@:2}" >"$1" 2>&1 || { cat "$1"; return 1; }
}

# Builds one kind in one copy and puts what it makes, under fixed names, into OUT.
build_one() {  # COPY KIND OUT
  local copy=$1 kind=$2 out=$3 build=$1/build-$2 toolchain=()
  case $kind in
    linux) ;;
    aarch64 | armhf | s390x) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/linux-$kind.cmake") ;;
    windows) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-w64.cmake") ;;
    dos) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/dos-com.cmake") ;;
    web) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/web.cmake") ;;
    *) echo "reproducible-check: no build $kind" >&2; return 64 ;;
  esac
  mkdir -p "$build" "$out"
  quietly "$build/../configure-$kind.log" cmake -S "$copy" -B "$build" "${toolchain[@]}" -DBUILD_TESTING=OFF
  quietly "$build/../build-$kind.log" cmake --build "$build" -j"$jobs"
  # The page is one file and has no package.
  [ "$kind" = web ] || (cd "$build" && quietly "$build/../cpack-$kind.log" cpack -B "$build/packages")
  cp "$build"/KELVANO[12] "$build"/KELVANO[12].EXE "$build"/KELVANO[12].COM "$build"/kelvano.html "$out"/ 2>/dev/null || true
  cp "$build"/packages/*.deb "$build"/packages/*.tar.gz "$build"/packages/*.zip "$build"/packages/*.ZIP \
    "$out"/ 2>/dev/null || true
}

for i in 0 1; do
  for kind in "${builds[@]}"; do
    build_one "${copies[$i]}" "$kind" "$scratch/out$i/$kind"
  done
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
compared=0
for kind in "${builds[@]}"; do
  first=$scratch/out0/$kind
  second=$scratch/out1/$kind
  names=$(cd "$first" && ls)
  [ "$names" = "$(cd "$second" && ls)" ] || fail "$kind: the two builds made other files: $names"
  [ -n "$names" ] || fail "$kind: nothing was built"
  for name in $names; do
    compared=$((compared + 1))
    cmp -s "$first/$name" "$second/$name" || fail "$kind: $name differs: $(cmp "$first/$name" "$second/$name" | head -1)"
    for i in 0 1; do
      if grep -qaF "${copies[$i]}" "$scratch/out$i/$kind/$name"; then
        fail "$kind: $name holds its build folder ${copies[$i]}"
      fi
    done
  done
done
[ "$failures" -eq 0 ] || exit 1
echo "reproducible-check: $compared files built twice in two folders, each pair byte-identical (${builds[*]}), in $(( $(date +%s) - started )) s"
