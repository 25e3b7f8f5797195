#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# npm-install.sh SOURCE WORK: puppeteer-core into WORK/node_modules, as SOURCE's lock pins
# it; once, as long as the lock stays the same.
set -euo pipefail
source=$1
work=$2
mkdir -p "$work"
if [ -d "$work/node_modules/puppeteer-core" ] && cmp -s "$source/package-lock.json" "$work/package-lock.json"; then
  exit 0
fi
cp "$source/package.json" "$source/package-lock.json" "$work/"
npm ci --prefix "$work" --no-audit --no-fund >"$work/npm.log" 2>&1 || { cat "$work/npm.log"; exit 1; }
