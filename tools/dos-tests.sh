#!/usr/bin/env bash
# Builds the DOS programs with the host's g++ -m16 (cmake/dos-com.cmake), runs their
# runtime and host cases in DOSBox and on FreeDOS in QEMU, and then the shared end-to-end
# table, which runs the Linux programs and the DOS ones side by side and compares what
# each shows and leaves, with the cases that only a real DOS kernel shows.
#
#   tools/dos-tests.sh [LINUX_BUILD_DIR]    (default: build-dos-e2e)
#
# Needs the packages of tools/install-deps.sh --dos. Without the FreeDOS boot image
# (../shared/freedos/boot.img, or -DKELVANO_FREEDOS_IMAGE) the FreeDOS runs are skipped;
# with KELVANO_REQUIRE_FREEDOS=1, as in CI, they fail instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build-dos-e2e}
jobs=${JOBS:-$(nproc)}
started=$(date +%s)

quietly() {  # LOG COMMAND...: the command's output only when it fails
  "${@:2}" >"$1" 2>&1 || { cat "$1"; return 1; }
}

mkdir -p build-dos
quietly build-dos/configure.log cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-com.cmake
quietly build-dos/build.log cmake --build build-dos -j"$jobs"
ctest --no-tests=error --test-dir build-dos -j"$jobs" --output-on-failure </dev/null

mkdir -p "$linux_build"
quietly "$linux_build/configure-dos.log" cmake -S . -B "$linux_build" -DKELVANO_DOS_BUILD="$root/build-dos"
quietly "$linux_build/build-dos.log" cmake --build "$linux_build" -j"$jobs" --target kelvano_tests
ctest --no-tests=error --test-dir "$linux_build" -R '^(Dos/HostsAgree|Emulator/DosHelp|FreeDos)' -j"$jobs" \
  --output-on-failure </dev/null
echo "dos-tests: done in $(( $(date +%s) - started )) s"
