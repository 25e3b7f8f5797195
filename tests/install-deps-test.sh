#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# tools/install-deps.sh for a user who is not root, on a system without sudo: what is
# missing, the line an administrator runs as root, and what to run again after it, with a
# failing status, before anything is tried. As root the run is the user nobody's, with a
# PATH that has the script's tools and no sudo.
#
#   install-deps-test.sh INSTALL_DEPS_SCRIPT
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/bin"
for tool in env bash dpkg dpkg-query grep id; do
  ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
cp "$1" "$scratch/install-deps.sh"
chmod 755 "$scratch/install-deps.sh"

as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
status=0
(cd "$scratch" && "${as_user[@]}" env -i PATH="$scratch/bin" KELVANO_RUN_AGAIN=./run-tests.sh \
   ./install-deps.sh --programs kelvano-absent-package >"$scratch/out" 2>"$scratch/err") || status=$?

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
[ "$status" -eq 1 ] || fail "status $status, not 1"
[ ! -s "$scratch/out" ] || fail "standard output: $(cat "$scratch/out")"
expected="./install-deps.sh: missing: kelvano-absent-package; only root can install them, and this account is not root and has no sudo.
Ask an administrator to run, as root:
  apt-get update && apt-get install --no-install-recommends kelvano-absent-package
then run ./run-tests.sh again."
[ "$(cat "$scratch/err")" = "$expected" ] ||
  fail "the words do not say what is missing, what an administrator runs and what next: $(cat "$scratch/err")"
[ "$failures" -eq 0 ] || exit 1
echo "install-deps.sh without root or sudo:"
cat "$scratch/err"
