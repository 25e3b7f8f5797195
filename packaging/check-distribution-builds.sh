#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Builds the programs as distributions do and checks that the project's flags stay out of
# their way: with Arch's and Fedora's kind of flags (their own prefix map, fortify level
# and hardening), no warning, none of the project's duplicates, and debugging information
# that names their source folder; then, where Debian's cross compiler for arm64 is, a
# plain cross build (CMAKE_SYSTEM_NAME and the compiler alone, as debhelper, Yocto and
# Buildroot do) that cmake --install installs and cpack packs for arm64, with the
# dependencies its programs need.
#
#   check-distribution-builds.sh SOURCE_DIR [JOBS]
set -euo pipefail
source_dir=$(realpath "$1")
jobs=${2:-4}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

distribution_flags="-O2 -g -Wp,-D_FORTIFY_SOURCE=3 -fstack-protector-strong -fstack-clash-protection \
-ffile-prefix-map=$source_dir=/usr/src/debug/kelvano"
build=$scratch/distribution
if ! { CXXFLAGS=$distribution_flags LDFLAGS="-Wl,-O1 -Wl,-z,relro -Wl,-z,now" \
         cmake -S "$source_dir" -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=None \
         -DCMAKE_EXPORT_COMPILE_COMMANDS=ON &&
       cmake --build "$build" -j"$jobs" --target KELVANO1; } >"$scratch/distribution.log" 2>&1; then
  cat "$scratch/distribution.log" >&2
  echo "FAIL: the build with a distribution's flags" >&2
  exit 1
fi
if grep -n 'warning' "$scratch/distribution.log" >"$scratch/warnings"; then
  fail "warnings with a distribution's flags: $(head -3 "$scratch/warnings")"
fi
commands=$build/compile_commands.json
for own in "-ffile-prefix-map=$source_dir/=" "-D_FORTIFY_SOURCE=2"; do
  if grep -qF -- "$own" "$commands"; then fail "the project adds $own beside the distribution's"; fi
done
[ "$(grep -o -- '-fstack-protector-strong' "$commands" | wc -l)" -eq "$(grep -c '"command"' "$commands")" ] ||
  fail "-fstack-protector-strong is given twice on some command"
readelf --debug-dump=info "$build/KELVANO1" >"$scratch/debug-info" 2>/dev/null
grep -q '/usr/src/debug/kelvano' "$scratch/debug-info" || fail "the debugging information does not name /usr/src/debug/kelvano"
if grep -qF "$source_dir" "$scratch/debug-info"; then fail "the debugging information names $source_dir"; fi

cross=""
if command -v aarch64-linux-gnu-g++ >/dev/null; then
  cross=$scratch/cross
  prefix=$scratch/prefix
  if ! { cmake -S "$source_dir" -B "$cross" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
           -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ -DBUILD_TESTING=OFF &&
         cmake --build "$cross" -j"$jobs" && cmake --install "$cross" --prefix "$prefix" &&
         (cd "$cross" && cpack -G DEB -B "$cross/packages"); } >"$scratch/cross.log" 2>&1; then
    cat "$scratch/cross.log" >&2
    fail "the plain cross build"
  else
    for file in bin/KELVANO1 bin/KELVANO2 share/man/man1/KELVANO1.1.gz share/doc/kelvano/copyright \
                share/licenses/kelvano/LICENSE; do
      [ -e "$prefix/$file" ] || fail "the plain cross build's cmake --install leaves out $file"
    done
    readelf -h "$prefix/bin/KELVANO1" | grep 'AArch64' >/dev/null || fail "bin/KELVANO1 is no AArch64 program"
    deb=$(ls "$cross"/packages/*.deb)
    [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "the cross .deb is for $(dpkg-deb -f "$deb" Architecture)"
    needed=$(bash "$source_dir/packaging/debian-depends.sh" "$cross/KELVANO1" "$cross/KELVANO2")
    [ "$(dpkg-deb -f "$deb" Depends)" = "$needed" ] ||
      fail "the cross .deb depends on '$(dpkg-deb -f "$deb" Depends)', its programs need '$needed'"
  fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "a distribution's flags taken as they are${cross:+; a plain arm64 cross build installed and packed}"
