#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# results-block.sh FILE NAME: puts standard input in FILE between the lines
# "<!-- NAME: begin -->" and "<!-- NAME: end -->", in place of what stood there, so
# that the figures a script measures are written by that script and by nothing else.
set -euo pipefail
file=$1
name=$2
begin="<!-- $name: begin -->"
end="<!-- $name: end -->"
grep -qxF "$begin" "$file" && grep -qxF "$end" "$file" ||
  { echo "results-block: $file has no lines $begin and $end" >&2; exit 1; }
block=$(mktemp)
trap 'rm -f "$block" "$block.new"' EXIT
cat >"$block"
awk -v begin="$begin" -v end="$end" -v block="$block" '
  $0 == begin { print; while ((getline line < block) > 0) print line; skip = 1; next }
  $0 == end { skip = 0 }
  !skip { print }' "$file" >"$block.new"
cat "$block.new" >"$file"
