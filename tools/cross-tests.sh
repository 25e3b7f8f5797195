#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Builds the Linux programs, their tests and packages for aarch64, armhf (32-bit) and
# s390x (big-endian) with Debian's cross compilers (cmake/linux-<target>.cmake), and runs
# the whole Linux suite of each under qemu-user, which each build names as its emulator
# for the tests and for every program they start: no binfmt registration is needed.
#
#   tools/cross-tests.sh [aarch64|armhf|s390x ...]    (default: all three, in build-<target>/)
#
# Installs what it needs first (tools/install-deps.sh --cross: the compilers, qemu-user,
# GoogleTest's sources, the architectures). The tests' libvterm for the target is
# Debian's package of that architecture, downloaded and unpacked into
# build-<target>/sysroot; nothing is installed for it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 armhf s390x)

# What qemu-user does not do as a kernel would, so these cases cannot pass under it and are
# left out by name; everything else runs:
# - an address-space limit binds the emulator, whose own reservation for the program
#   exceeds it, not the program's allocations;
# - the emulator keeps the highest real-time signal for itself, so SIGRTMAX never arrives;
# - a program that ends by a signal that dumps core gets the emulator's own line on its
#   standard error ("qemu: uncaught target signal"), where these cases ask for nothing;
# - a fault signal sent from outside (SIGILL, SIGFPE, ...) ends a program under the
#   emulator by SIGSEGV now and then: a plain C program whose handler sets the default
#   action and raises the signal again, killed with SIGILL while it reads, ended by SIGSEGV
#   in 11 of 40 runs under qemu-aarch64 and never natively. So every case of those signals
#   is left to the native suite.
emulator_limits='^(Faults\.NoMemoryIsAHeapOverflow|Outcome/EverySignal\.[A-Za-z]+/SIGRTMAX'
emulator_limits+='|Outcome\.AFaultAfterTheFlushStillSaysThePatchIsOnTheDisk'
emulator_limits+='|Outcome/EverySignal\.[A-Za-z]+/SIG(ILL|TRAP|ABRT|BUS|SEGV|FPE))( |$)'

quietly() {  # LOG COMMAND...: the command's output only when it fails
  "${@:2}" >"$1" 2>&1 || { cat "$1"; return 1; }
}

debian_architecture() {
  case $1 in
    aarch64) echo arm64 ;;
    armhf) echo armhf ;;
    s390x) echo s390x ;;
    *) return 1 ;;
  esac
}

tools/install-deps.sh --cross
for target in "${targets[@]}"; do
  architecture=$(debian_architecture "$target") || { echo "cross-tests: no target $target" >&2; exit 64; }
  build=build-$target
  sysroot=$root/$build/sysroot
  started=$(date +%s)
  mkdir -p "$build/debs"
  if [ ! -f "$sysroot/usr/include/vterm.h" ]; then
    (cd "$build/debs" && quietly download.log apt-get download "libvterm-dev:$architecture")
    dpkg-deb -x "$build/debs"/libvterm-dev_*_"$architecture".deb "$sysroot"
    # The static library alone: the emulator's library folder has no libvterm.so.0.
    rm -f "$sysroot"/usr/lib/*/libvterm.so
  fi
  quietly "$build/configure.log" cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/linux-$target.cmake \
    -DKELVANO_CROSS_SYSROOT="$sysroot" -DBUILD_TESTING=ON
  quietly "$build/build.log" cmake --build "$build" -j"$jobs"
  built=$(date +%s)
  ctest --no-tests=error --test-dir "$build" -j"$jobs" --output-on-failure -E "$emulator_limits" </dev/null
  echo "cross-tests: $target: built in $((built - started)) s, suite in $(( $(date +%s) - built )) s under qemu-user"
done
