#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Builds every program and package twice from one source by two builders that differ in
# everything a builder may differ in, and compares the two byte for byte, as Debian's
# reprotest does; diffoscope explains each difference. The second builder, beside the first:
#   another user and group (when run as root), umask 002 against 077, time zone +14
#   against UTC, C.UTF-8 against C, another host name (as root), a folder of another
#   name and depth, 2 jobs against all, directory entries in shuffled order (disorderfs,
#   when it can mount) on tmpfs against ext4 or whatever the first one's folder is on,
#   SOURCE_DATE_EPOCH set to the time of the day against not set at all, and the clock
#   397 days ahead (faketime).
# It fails on any file that differs, or any program that holds the folder it was built in.
#
#   tools/reproducible-check.sh [BUILD...]    (default: linux aarch64 armhf s390x windows dos)
#
# Needs the packages of tools/install-deps.sh --windows --dos --cross --web --reproducible. The
# source is the work tree's files as git lists them, so changes not yet committed are
# checked too.
set -euo pipefail
cd "$(dirname "$0")/.."

quietly() {  # LOG COMMAND...: the command's output only when it fails
  "${@:2}" >"$1" 2>&1 || { cat "$1"; return 1; }
}

# Builds each kind in COPY and puts what it makes, under fixed names, into OUT/<kind>.
build_all() {  # COPY OUT JOBS KIND...
  local copy=$1 out=$2 jobs=$3 kind build toolchain
  for kind in "${@:4}"; do
    build=$copy/build-$kind
    toolchain=()
    case $kind in
      linux) ;;
      aarch64 | armhf | s390x) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/linux-$kind.cmake") ;;
      windows) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-w64.cmake") ;;
      dos) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/dos-com.cmake") ;;
      web) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$copy/cmake/web.cmake") ;;
      *) echo "reproducible-check: no build $kind" >&2; return 64 ;;
    esac
    mkdir -p "$build" "$out/$kind"
    quietly "$out/configure-$kind.log" cmake -S "$copy" -B "$build" "${toolchain[@]}" -DBUILD_TESTING=OFF
    quietly "$out/build-$kind.log" cmake --build "$build" -j"$jobs"
    # The page is one file and has no package.
    [ "$kind" = web ] || (cd "$build" && quietly "$out/cpack-$kind.log" cpack -B "$build/packages")
    cp "$build"/KELVANO[12] "$build"/KELVANO[12].EXE "$build"/KELVANO[12].COM "$build"/kelvano.html "$out/$kind"/ \
      2>/dev/null || true
    cp "$build"/packages/*.deb "$build"/packages/*.tar.gz "$build"/packages/*.zip "$build"/packages/*.ZIP \
      "$out/$kind"/ 2>/dev/null || true
  done
}
if [ "${1:-}" = --build-all ]; then  # the builder's own part, in its own environment
  shift
  build_all "$@"
  exit
fi

builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(linux aarch64 armhf s390x windows dos web)
started=$(date +%s)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvano-reproducible.XXXXXX")
second_root=$(mktemp -d /dev/shm/kelvano-reproducible.XXXXXX 2>/dev/null || mktemp -d "$scratch/tmpfs.XXXXXX")
mounted=""
cleanup() {
  [ -z "$mounted" ] || fusermount -u "$mounted" 2>/dev/null || umount "$mounted" 2>/dev/null || true
  rm -rf "$scratch" "$second_root"
}
trap cleanup EXIT

copy_sources() {  # FOLDER
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$1"
}
first=$scratch/one/src
copy_sources "$first"
second_store=$second_root/store
second=$second_root/second-folder/deeper/kelvano-sources
copy_sources "$second_store"
mkdir -p "$second"
said=("folder $first against $second ($(stat -f -c %T "$scratch") against $(stat -f -c %T "$second_root"))")
if command -v disorderfs >/dev/null &&
   disorderfs --shuffle-dirents=yes --multi-user="$([ "$(id -u)" -eq 0 ] && echo yes || echo no)" \
     "$second_store" "$second" >/dev/null 2>&1; then
  mounted=$second
  said+=("directory entries shuffled by disorderfs")
else
  rmdir "$second"
  mv "$second_store" "$second"
  said+=("no disorderfs mount: directory order as tmpfs gives it")
fi

# The second builder's user, host name and the rest.
as_other=()
in_other_host=()
if [ "$(id -u)" -eq 0 ]; then
  id kelvano-builder >/dev/null 2>&1 || useradd --system --user-group --no-create-home kelvano-builder
  chown -R kelvano-builder:kelvano-builder "$second_root"
  [ -z "$mounted" ] || chown -R kelvano-builder:kelvano-builder "$second_store"
  as_other=(setpriv --reuid=kelvano-builder --regid=kelvano-builder --clear-groups)
  said+=("user root against kelvano-builder")
  if unshare --uts true 2>/dev/null; then
    in_other_host=(unshare --uts sh -c 'hostname kelvano-elsewhere.example && exec "$@"' sh)
    said+=("host $(hostname) against kelvano-elsewhere.example")
  fi
else
  said+=("one user, one host name: run as root to vary them")
fi
# The second builder's clock a year and a month ahead, where libfaketime is there.
later=()
if command -v faketime >/dev/null && faketime '+397 days' true 2>/dev/null; then
  later=(faketime '+397 days')
  said+=("the clock of the day against 397 days later (faketime)")
else
  said+=("one clock: install faketime to shift the second builder's")
fi
mkdir -p "$scratch/out0" "$second_root/out1" "$second_root/home"
[ "$(id -u)" -ne 0 ] || chown -R kelvano-builder:kelvano-builder "$second_root/out1" "$second_root/home"

env -i PATH="$PATH" HOME="$scratch" TZ=UTC LC_ALL=C bash -c 'umask 077 && exec "$@"' bash \
  "$first/tools/reproducible-check.sh" --build-all "$first" "$scratch/out0" "$(nproc)" "${builds[@]}" &
first_pid=$!
"${in_other_host[@]}" "${as_other[@]}" env -i PATH="$PATH" HOME="$second_root/home" TZ=Pacific/Kiritimati \
  LANG=C.UTF-8 LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH="$(date +%s)" "${later[@]}" bash -c 'umask 002 && exec "$@"' bash \
  "$second/tools/reproducible-check.sh" --build-all "$second" "$second_root/out1" 2 "${builds[@]}" &
second_pid=$!
status=0
wait "$first_pid" || status=1
wait "$second_pid" || status=1
[ "$status" -eq 0 ] || { echo "reproducible-check: a build failed" >&2; exit 1; }
said+=("umask 077 against 002, TZ UTC against Pacific/Kiritimati, LC_ALL C against C.UTF-8,"
       "$(nproc) jobs against 2, SOURCE_DATE_EPOCH unset against the time of the day")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
compared=0
for kind in "${builds[@]}"; do
  one=$scratch/out0/$kind
  two=$second_root/out1/$kind
  names=$(cd "$one" && ls)
  [ "$names" = "$(cd "$two" && ls)" ] || fail "$kind: the two builds made other files: $names"
  [ -n "$names" ] || fail "$kind: nothing was built"
  for name in $names; do
    compared=$((compared + 1))
    if ! cmp -s "$one/$name" "$two/$name"; then
      fail "$kind: $name differs"
      if command -v diffoscope >/dev/null; then
        diffoscope --text - --max-text-report-size 20000 "$one/$name" "$two/$name" | head -n 80 >&2 || true
      fi
    fi
    for folder in "$first" "$second" "$second_store"; do
      if grep -qaF "$folder" "$one/$name" "$two/$name"; then fail "$kind: $name holds its build folder $folder"; fi
    done
  done
done
echo "reproducible-check: the two builders differed in"
printf '  %s\n' "${said[@]}"
[ "$failures" -eq 0 ] || exit 1
echo "reproducible-check: $compared files built twice, each pair byte-identical (${builds[*]}), in $(( $(date +%s) - started )) s"
