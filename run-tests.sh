#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DBUILD_TESTING=ON  # on again after the quick start
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
