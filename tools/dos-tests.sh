#!/usr/bin/env bash
# Builds the DOS programs with the host's g++ -m16 (cmake/dos-com.cmake), runs their
# runtime and host cases in DOSBox and on FreeDOS in QEMU, and then the shared end-to-end
# table, which runs the Linux programs and the DOS ones side by side and compares what
# each shows and leaves, with the cases that only a real DOS kernel shows.
#
#   tools/dos-tests.sh [LINUX_BUILD_DIR]    (default: build-dos-e2e)
#
# Needs the packages of tools/install-deps.sh --dos --node. Without the FreeDOS boot image
# (../shared/freedos/boot.img, or -DKELVANO_FREEDOS_IMAGE) the FreeDOS runs are skipped;
# with KELVANO_REQUIRE_FREEDOS=1 they fail instead. With KELVANO_REQUIRE_EMULATORS=1, as
# in CI, that holds too, and a missing emulator or tool of any DOS test fails the run
# before anything is built, where the configuration would leave its tests out.
#
# A Linux build folder that was there before keeps its own configuration: the table's
# tests are built into it for this run only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build-dos-e2e}
jobs=${JOBS:-$(nproc)}
started=$(date +%s)

quietly() {  # LOG COMMAND...: the command's output only when it fails
  "${@:2}" >"$1" 2>&1 || { cat "$1"; return 1; }
}

if [ -n "${KELVANO_REQUIRE_EMULATORS:-}" ]; then
  export KELVANO_REQUIRE_FREEDOS=1
  missing=()
  # DOSBox; QEMU with the floppy tools for FreeDOS; node and npm for DOSBox-X.
  for tool in dosbox qemu-system-i386 mcopy mkfs.fat node npm; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "dos-tests: missing ${missing[*]}: tools/install-deps.sh --dos --node installs them" >&2
    exit 1
  fi
fi

# The Linux build's own value, put back (and its tests built again) when the run ends.
if [ -f "$linux_build/CMakeCache.txt" ]; then
  own_dos_build=$(sed -n 's/^KELVANO_DOS_BUILD:PATH=//p' "$linux_build/CMakeCache.txt")
  restore_linux_build() {
    quietly "$linux_build/configure-restore.log" cmake -S . -B "$linux_build" -DKELVANO_DOS_BUILD="$own_dos_build"
    quietly "$linux_build/build-restore.log" cmake --build "$linux_build" -j"$jobs" --target kelvano_tests
  }
  trap restore_linux_build EXIT
fi

mkdir -p build-dos
quietly build-dos/configure.log cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-com.cmake
quietly build-dos/build.log cmake --build build-dos -j"$jobs"
ctest --no-tests=error --test-dir build-dos -j"$jobs" --output-on-failure </dev/null

# A variant more still fits the segment: the programs with the tests' third row.
quietly build-dos/configure-third.log cmake -S . -B build-dos-third -DCMAKE_TOOLCHAIN_FILE=cmake/dos-com.cmake \
  -DKELVANO_VARIANTS="1;2;3" -DKELVANO_TEST_ROWS="$root/tests/third_row.h"
quietly build-dos/build-third.log cmake --build build-dos-third -j"$jobs" --target KELVANO1 KELVANO2 KELVANO3

mkdir -p "$linux_build"
quietly "$linux_build/configure-dos.log" cmake -S . -B "$linux_build" -DKELVANO_DOS_BUILD="$root/build-dos"
quietly "$linux_build/build-dos.log" cmake --build "$linux_build" -j"$jobs" --target kelvano_tests
ctest --no-tests=error --test-dir "$linux_build" -R '^(Dos/HostsAgree|Emulator/DosHelp|FreeDos)' -j"$jobs" \
  --output-on-failure </dev/null
echo "dos-tests: done in $(( $(date +%s) - started )) s"
