#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Regenerates docs/first-screen.svg from a real run of KELVANO1 on an 80x25
# pseudo-terminal (answered N, so nothing is patched).
#
#   tools/render-first-screen.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target kelvano_render_first_screen -j"$(nproc)"
mkdir -p docs
"$build/tools/kelvano_render_first_screen" docs/first-screen.svg
echo "wrote docs/first-screen.svg"
