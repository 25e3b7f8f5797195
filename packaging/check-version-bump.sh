#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Gives a copy of the sources another version, as a release does (project(VERSION) and
# NEWS.md's top heading, nothing else), builds and packs it for Linux, and for DOS and
# Windows where their compilers are, and looks through every package, its name and each
# file in it, unpacked and uncompressed, for the old version: none may be left.
#
#   check-version-bump.sh SOURCE_DIR [JOBS]
set -euo pipefail
source_dir=$(realpath "$1")
jobs=${2:-4}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

old=$(sed -nE 's/^project\(Kelvano VERSION ([0-9.]+) .*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$old" ] || { echo "FAIL: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
new=9.87
[ "$old" != "$new" ] || new=9.86
old_dos=KELV${old//./}

copy=$scratch/src
mkdir "$copy"
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ]; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$copy"
else
  # Sources without their repository (a release's tarball): every file but the builds'.
  tar -C "$source_dir" --exclude='./build*' --exclude=node_modules -cf - . | tar -xf - -C "$copy"
fi
sed -i -E "s/^(project\(Kelvano VERSION )$old /\1$new /" "$copy/CMakeLists.txt"
sed -i "0,/^## $old (/s//## $new (/" "$copy/NEWS.md"
grep -q "^## $new (" "$copy/NEWS.md" || { echo "FAIL: NEWS.md has no heading for $old" >&2; exit 1; }

packages=$scratch/packages
mkdir "$packages"
build() {  # NAME [CMAKE ARGUMENTS...]: configures, builds and packs one kind of build
  local folder=$scratch/build-$1
  if ! { cmake -S "$copy" -B "$folder" -DBUILD_TESTING=OFF "${@:2}" && cmake --build "$folder" -j"$jobs" &&
         (cd "$folder" && cpack -B "$folder/packages"); } >"$scratch/$1.log" 2>&1; then
    cat "$scratch/$1.log" >&2
    fail "the $1 build with version $new"
    return
  fi
  cp "$folder"/packages/*.* "$packages"/
  built+=("$1")
}
built=()
build linux
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  build windows -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-w64.cmake"
fi
if echo 'int main(){}' | g++ -m16 -ffreestanding -x c++ -c -o /dev/null - 2>/dev/null &&
   [ -d /usr/lib/gcc/x86_64-linux-gnu/12/32 ]; then
  build dos -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/dos-com.cmake"
fi
rm -f "$packages"/*.sha256
echo "packed with version $new: ${built[*]}: $(cd "$packages" && ls | tr '\n' ' ')"

# Every package's name, then everything in it.
for package in "$packages"/*; do
  name=${package##*/}
  case $name in *"$old"* | *"$old_dos"*) fail "a package is still named $name" ;; esac
  [[ $name == *"$new"* || $name == "KELV${new//./}.ZIP" || $name == KELVANO.ZIP ]] ||
    fail "$name does not carry the version $new"
  unpacked=$scratch/unpacked/$name
  mkdir -p "$unpacked"
  case $name in
    *.deb) dpkg-deb -x "$package" "$unpacked" && dpkg-deb -f "$package" >"$unpacked/control" ;;
    *.tar.gz) tar -xzf "$package" -C "$unpacked" ;;
    *.zip | *.ZIP) unzip -q "$package" -d "$unpacked" ;;
  esac
done
find "$scratch/unpacked" -name '*.gz' -type f -exec gzip -d {} +
# The picture in the README is a screenshot; tools/render-first-screen.sh makes it again.
if grep -rlaE "(^|[^0-9.])${old//./\\.}([^0-9]|$)|$old_dos" "$scratch/unpacked" |
   grep -v '/first-screen\.svg$' >"$scratch/left"; then
  while read -r file; do
    fail "${file#"$scratch/unpacked/"} still says $old: $(grep -aoE ".{0,30}${old//./\\.}.{0,10}" "$file" | head -1)"
  done <"$scratch/left"
fi
grep -rqaF "$new" "$scratch/unpacked" || fail "no package says $new"

[ "$failures" -eq 0 ] || exit 1
echo "version $old bumped to $new: no $old left in $(ls "$packages" | wc -l) packages (${built[*]})"
