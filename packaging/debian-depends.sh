#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Prints the Debian Depends line that ELF programs need, as dpkg-shlibdeps works it out
# for the host's own: from the libraries each program needs and the newest symbol version
# it needs of each, mapped to the Debian package and its first version with that symbol
# version. Reads any ELF (readelf knows every architecture), so it serves cross builds.
#
#   debian-depends.sh PROGRAM...
set -euo pipefail
export LC_ALL=C

# The libstdc++6 that first had a symbol version (Debian's symbols file, its highest).
libstdcxx_version() {  # NODE
  case $1 in
    GLIBCXX_3.4.2[0-9] | GLIBCXX_3.4.3[0-9] | CXXABI_1.3.9 | CXXABI_1.3.1[0-9]) ;;
    GLIBCXX_* | CXXABI_*) echo 4.9; return ;;  # older than any libstdc++6 Debian still has
    *) echo "debian-depends: unknown libstdc++ version $1" >&2; return 1 ;;
  esac
  case $1 in
    GLIBCXX_3.4.20) echo 4.9 ;;
    GLIBCXX_3.4.21 | CXXABI_1.3.9) echo 5.2 ;;
    GLIBCXX_3.4.22 | CXXABI_1.3.10) echo 6 ;;
    GLIBCXX_3.4.24) echo 7 ;;
    GLIBCXX_3.4.25) echo 8 ;;
    GLIBCXX_3.4.26 | CXXABI_1.3.12) echo 9 ;;
    GLIBCXX_3.4.27) echo 9.1 ;;
    GLIBCXX_3.4.23 | GLIBCXX_3.4.28 | CXXABI_1.3.11) echo 10.2 ;;
    GLIBCXX_3.4.29 | CXXABI_1.3.13) echo 11 ;;
    GLIBCXX_3.4.30) echo 12 ;;
    GLIBCXX_3.4.31 | CXXABI_1.3.14) echo 13 ;;
    GLIBCXX_3.4.32) echo 13.2 ;;
    GLIBCXX_3.4.33 | CXXABI_1.3.15) echo 14 ;;
    *) echo "debian-depends: unknown libstdc++ version $1" >&2; return 1 ;;
  esac
}

# The Debian package of a library the programs need.
package_of() {  # LIBRARY
  case $1 in
    libc.so.6 | libm.so.6 | ld-linux*.so.* | ld64.so.*) echo libc6 ;;
    libgcc_s.so.1) echo libgcc-s1 ;;
    libstdc++.so.6) echo libstdc++6 ;;
    *) echo "debian-depends: no Debian package known for $1" >&2; return 1 ;;
  esac
}

# The package's first version that has a symbol version, 0 for none that matters.
version_of() {  # PACKAGE NODE
  case $1:$2 in
    libc6:GLIBC_[0-9]*) echo "${2#GLIBC_}" ;;
    libgcc-s1:GCC_[0-9]*) sed -E 's/^GCC_//; s/^([0-9]+\.[0-9]+)\.0$/\1/' <<<"$2" ;;
    libstdc++6:GLIBCXX_* | libstdc++6:CXXABI_*) libstdcxx_version "$2" ;;
    *) echo 0 ;;
  esac
}

# "LIBRARY NODE" for every symbol version each program needs, "LIBRARY -" for each library.
needs() {
  local program
  for program in "$@"; do
    readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1 -/p'
    readelf -V "$program" | awk '
      / File: / { for (i = 1; i <= NF; i++) if ($i == "File:") file = $(i + 1) }
      / Name: / && file != "" { for (i = 1; i <= NF; i++) if ($i == "Name:") print file, $(i + 1) }'
  done
}

needed=$(mktemp)
trap 'rm -f "$needed"' EXIT
needs "$@" >"$needed"
while read -r library node; do
  package=$(package_of "$library")
  echo "$package $(version_of "$package" "$node")"
done <"$needed" | sort -k1,1 -k2,2V | awk '
  { newest[$1] = $2 }
  END { for (p in newest) print p, newest[p] }' | sort | awk '
  { line = line (NR > 1 ? ", " : "") ($2 == "0" ? $1 : $1 " (>= " $2 ")") }
  END { print line }'
