#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Gives every source file that git lists (new ones not yet added included) and that has no
# SPDX line yet the project's two, in its own comment style, after a #! line; then runs
# `reuse lint`. Files that cannot hold a comment (texts shipped as they are, templates,
# data) are named in .reuse/dep5 instead.
#
#   tools/spdx-headers.sh [FILE...]    (default: every file git lists)
set -euo pipefail
cd "$(dirname "$0")/.."
# REUSE-IgnoreStart
copyright="SPDX-FileCopyrightText: 2026 Kelvano team"
license="SPDX-License-Identifier: MIT"
# REUSE-IgnoreEnd

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard)
fi

style_of() {  # FILE: the comment's opening and closing, or nothing for a kind that takes none here
  case $1 in
    *.cc | *.cpp | *.c | *.h | *.hpp | *.js | *.mjs | *.ts) echo '// |' ;;
    *.ld | *.css) echo '/* | */' ;;
    *.html) echo '<!-- | -->' ;;
    *.sh | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.conf | *.py | *.toml | *.yml | *.yaml | \
    .gitignore | */.gitignore | .ci/*) echo '# |' ;;
    *) ;;
  esac
}

for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  style=$(style_of "$file")
  [ -n "$style" ] || continue
  head -n 5 "$file" | grep -q 'SPDX-License-Identifier' && continue
  open=${style%%|*}
  close=${style#*|}
  tmp=$(mktemp "$file.XXXXXX")
  {
    if head -n 1 "$file" | grep -q '^#!'; then
      head -n 1 "$file"
      body_from=2
    else
      body_from=1
    fi
    printf '%s%s%s\n%s%s%s\n\n' "$open" "$copyright" "$close" "$open" "$license" "$close"
    tail -n +"$body_from" "$file"
  } >"$tmp"
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
  echo "spdx-headers: $file"
done
reuse lint
