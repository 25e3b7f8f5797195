#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
KELVANO_RUN_AGAIN=./run-tests.sh tools/install-deps.sh
cmake -S . -B build -DBUILD_TESTING=ON  # on, even where a build/ was configured without
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
