#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# Writes a package that cpack made (.deb, .tar.gz, .zip) again, in place, from its own
# contents, so that nothing of the builder's machine stays in it: entries sorted by name,
# owned by root (0:0), modes from the file kind alone (folders and programs 0755, other
# files 0644), every time EPOCH, a ZIP's times in UTC and no Unix extra fields, a .deb's
# Installed-Size counted from the file sizes (as dpkg-gencontrol does) rather than from
# what the builder's file system gives a folder.
#
#   canonical-package.sh PACKAGE EPOCH
set -euo pipefail

package=$(realpath "$1")
epoch=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TZ=UTC0
umask 022

# Folders and programs 0755, every other file 0644, whatever the builder's umask made them.
canonical_modes() {  # FOLDER
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -perm /111 -exec chmod 0755 {} +
  find "$1" -type f ! -perm /111 -exec chmod 0644 {} +
}

canonical_tar() {  # FOLDER OUTPUT NAME...: the NAMEs in FOLDER, gzip-compressed
  local folder=$1 output=$2
  tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    -C "$folder" -cf - "${@:3}" | gzip -9n >"$output"
}

# An ar member as dpkg-deb writes it: owner 0, mode 100644, the time EPOCH.
ar_member() {  # NAME FILE
  local size
  size=$(stat -c %s "$2")
  printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' "$1" "$epoch" 0 0 100644 "$size"
  cat "$2"
  if [ $((size % 2)) -eq 1 ]; then printf '\n'; fi
}

# What dpkg-gencontrol counts: each file and link by its size in KiB rounded up, one
# for anything else.
installed_size() {  # FOLDER
  find "$1" -mindepth 1 -printf '%y %s\n' |
    awk '{ if ($1 == "f" || $1 == "l") total += int(($2 + 1023) / 1024); else total += 1 } END { print total + 0 }'
}

case $package in
  *.deb)
    (cd "$work" && ar x "$package")
    members=$(ar t "$package" | tr '\n' ' ')
    [ "$members" = "debian-binary control.tar.gz data.tar.gz " ] || {
      echo "canonical-package: $package holds $members" >&2
      exit 1
    }
    mkdir "$work/control" "$work/data"
    tar -xpzf "$work/control.tar.gz" -C "$work/control"
    tar -xpzf "$work/data.tar.gz" -C "$work/data"
    canonical_modes "$work/control"
    canonical_modes "$work/data"
    sed -i "s/^Installed-Size: .*/Installed-Size: $(installed_size "$work/data")/" "$work/control/control"
    canonical_tar "$work/control" "$work/control.tar.gz" .
    canonical_tar "$work/data" "$work/data.tar.gz" .
    {
      printf '!<arch>\n'
      ar_member debian-binary "$work/debian-binary"
      ar_member control.tar.gz "$work/control.tar.gz"
      ar_member data.tar.gz "$work/data.tar.gz"
    } >"$work/new"
    ;;
  *.tar.gz)
    mkdir "$work/tree"
    tar -xpzf "$package" -C "$work/tree"
    canonical_modes "$work/tree"
    mapfile -t tops < <(cd "$work/tree" && ls -A | sort)
    canonical_tar "$work/tree" "$work/new" "${tops[@]}"
    ;;
  *.zip | *.ZIP)
    # The entries the ZIP has, folders included where it has them, in name order.
    zipinfo -1 "$package" | sort >"$work/entries"
    mkdir "$work/tree"
    unzip -q "$package" -d "$work/tree"
    canonical_modes "$work/tree"
    find "$work/tree" -exec touch -h -d "@$epoch" {} +
    (cd "$work/tree" && zip -X -9 -q "$work/new.zip" -@ <"$work/entries")
    mv "$work/new.zip" "$work/new"
    ;;
  *)
    echo "canonical-package: no canonical form for $package" >&2
    exit 64
    ;;
esac
cat "$work/new" >"$package"
