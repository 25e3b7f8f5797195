#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# A newcomer's first run: installs what the build needs, builds, and runs
# KELVANO1 on a scratch copy of the synthetic sample game folder, on your
# terminal, so you see the whole dialogue and, if you press Y, a real patch.
# The sample folder itself is never touched.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

# Only what the first run needs: no test packages, no tests. Its own folder, so that the
# tests ./run-tests.sh builds into build/ are never left there out of date beside it.
KELVANO_RUN_AGAIN=./quickstart.sh tools/install-deps.sh --programs
cmake -S . -B build-quick -DBUILD_TESTING=OFF
cmake --build build-quick -j"$(nproc)"  # the programs, their manual pages and the sample

sample=$root/build-quick/sample-game
if [ ! -f "$sample/RB.EXE" ]; then
  echo "quickstart: the build made no $sample/RB.EXE" >&2
  exit 1
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvano-quickstart.XXXXXX")
cp -p "$sample"/* "$scratch"/
sample_sum=$(cksum <"$sample/RB.EXE")

cat <<MSG

KELVANO1 will now run in $scratch,
a scratch copy of the sample game folder. It clears the screen, warns you and
asks whether to proceed: press Y to patch the copy, any other key to cancel.
MSG
if [ -t 0 ] && [ -t 1 ]; then
  read -r -p "Press Enter to start. " _
fi

status=0
(cd "$scratch" && "$root/build-quick/KELVANO1") || status=$?

echo
echo "KELVANO1 exited with status $status."
changed=$(cmp -l "$sample/RB.EXE" "$scratch/RB.EXE" | wc -l || true)
echo "The copy $scratch/RB.EXE differs from the sample in $changed bytes."
if [ "$(cksum <"$sample/RB.EXE")" != "$sample_sum" ]; then
  echo "quickstart: the sample $sample/RB.EXE changed; it should not have" >&2
  exit 1
fi
echo "The sample $sample/RB.EXE is untouched."
echo "The scratch folder is $scratch; remove it with: rm -r '$scratch'"
exit "$status"
