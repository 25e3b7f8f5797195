#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Builds the page (cmake/web.cmake: both programs compiled to WebAssembly with emscripten,
# in build-web/kelvano.html), then runs the page's own cases and the shared end-to-end
# table, which runs the Linux programs and the page side by side and compares what each
# shows and leaves, in Chromium and in Firefox, each with no display.
#
#   tools/web-tests.sh [LINUX_BUILD_DIR]    (default: build-web-e2e)
#
# Needs the packages of tools/install-deps.sh --web; puppeteer-core, which drives the
# browsers, comes from npm as tests/web/package-lock.json pins it. With
# KELVANO_REQUIRE_BROWSERS=1, as in CI, a missing browser or tool fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=${1:-build-web-e2e}
jobs=${JOBS:-$(nproc)}
started=$(date +%s)

quietly() {  # LOG COMMAND...: the command's output only when it fails
  "${@:2}" >"$1" 2>&1 || { cat "$1"; return 1; }
}

if [ -n "${KELVANO_REQUIRE_BROWSERS:-}" ]; then
  missing=()
  for tool in emcc node npm /usr/lib/chromium/chromium /usr/bin/firefox-esr; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "web-tests: missing ${missing[*]}: tools/install-deps.sh --web installs them" >&2
    exit 1
  fi
fi

mkdir -p build-web
quietly build-web/configure.log cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/web.cmake
quietly build-web/build.log cmake --build build-web -j"$jobs"

mkdir -p "$linux_build"
quietly "$linux_build/configure-web.log" cmake -S . -B "$linux_build" -DBUILD_TESTING=ON -DKELVANO_WEB_BUILD="$root/build-web"
quietly "$linux_build/build-web.log" cmake --build "$linux_build" -j"$jobs" \
  --target kelvano_tests KELVANO1 KELVANO2 kelvano_sample_game
ctest --no-tests=error --test-dir "$linux_build" -R '^(Web/HostsAgree|web\.)' -j"$jobs" --output-on-failure </dev/null
echo "web-tests: done in $(( $(date +%s) - started )) s"
