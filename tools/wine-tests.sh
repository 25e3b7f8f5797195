#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Builds the Windows programs with MinGW-w64, runs their unit tests under Wine, and then
# the shared end-to-end table, which runs the Linux programs and the Windows ones side
# by side on a pseudo-terminal and compares what each shows and leaves.
#
#   tools/wine-tests.sh [LINUX_BUILD_DIR]    (default: build-wine-e2e)
#
# Needs the packages of tools/install-deps.sh --windows. Wine starts detached, with no
# display: a Wine server left holding the test runner's pipes would hang CTest, and
# without the RPC service every first key waits about ten seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build-wine-e2e}
jobs=${JOBS:-$(nproc)}
export WINEDEBUG=-all

# Wine folders of our own, one for root and, when we are root, one for nobody: as root a
# read-only file opens for writing, so that case runs as an unprivileged user.
wine_home=$(mktemp -d "${TMPDIR:-/tmp}/kelvano-wine.XXXXXX")
chmod 755 "$wine_home"
export WINEPREFIX=$wine_home/self
nobody_prefix=$wine_home/nobody
as_nobody=()
if [ "$(id -u)" -eq 0 ]; then
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$nobody_prefix" WINEPREFIX="$nobody_prefix")
fi

start_wine() {  # [command prefix...]
  local prefix=${WINEPREFIX}
  [ $# -gt 0 ] && prefix=$nobody_prefix
  mkdir -p "$prefix"
  [ $# -gt 0 ] && chown nobody:nogroup "$prefix"
  # wineboot fills the folder under a server of its own; a persistent one started
  # before that, on the empty folder, leaves every first key read waiting ten seconds.
  "$@" wineboot -i </dev/null >"$wine_home/boot-$(basename "$prefix").log" 2>&1
  "$@" wineserver -w
  "$@" wineserver -p </dev/null >/dev/null 2>&1
  for _ in 1 2 3; do
    "$@" wine sc query rpcss </dev/null 2>/dev/null | grep -q RUNNING && return 0
    "$@" wine sc start rpcss </dev/null >/dev/null 2>&1 || true
  done
  echo "wine-tests: the RPC service of $prefix did not start" >&2
  return 1
}
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  [ ${#as_nobody[@]} -gt 0 ] && "${as_nobody[@]}" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$wine_home"
}
trap stop_wine EXIT

started=$(date +%s)
start_wine
[ ${#as_nobody[@]} -gt 0 ] && start_wine "${as_nobody[@]}"
echo "wine-tests: Wine ready in $(( $(date +%s) - started )) s"

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBUILD_TESTING=ON >/dev/null
cmake --build build-win -j"$jobs" >/dev/null
ctest --no-tests=error --test-dir build-win -j"$jobs" --output-on-failure </dev/null
(cd build-win && cpack -G ZIP >/dev/null && unzip -l kelvano-*-windows-x86_64.zip)

unprivileged=""
[ ${#as_nobody[@]} -gt 0 ] && unprivileged=$nobody_prefix
cmake -S . -B "$linux_build" -DKELVANO_WINE_BUILD="$root/build-win" \
  -DKELVANO_WINE_UNPRIVILEGED_PREFIX="$unprivileged" >/dev/null
cmake --build "$linux_build" -j"$jobs" --target kelvano_tests >/dev/null
ctest --no-tests=error --test-dir "$linux_build" -R '^(Wine/HostsAgree|WineHelp|WineRedirected|WineAccessDenied|WineSignals|WineFirstRun)' -j"$jobs" --output-on-failure </dev/null
echo "wine-tests: done in $(( $(date +%s) - started )) s"
