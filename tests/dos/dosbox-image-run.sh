#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

# dosbox-image-run.sh TOOLS FOLDER COMMAND [KEY...]
# As dosbox-run.sh, with FOLDER's files on a FAT disk image that DOSBox mounts with its own
# image driver (imgmount), as players keep a game: a 1.44 MB floppy as drive A:, or with
# DOSBOX_IMAGE=hdd a partitioned 20 MB hard disk (FAT16, 2 KB clusters) as drive D:; the
# image drive is the current one. Files in FOLDER that the owner may not write are
# read-only on the image. Afterwards FOLDER holds what the image holds, STATUS.TXT and
# SCREEN.TXT.
set -euo pipefail
tools=$(cd "$1" && pwd)
folder=$(cd "$2" && pwd)
command=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/dosbox-image-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/C"
image=$work/C/GAME.IMG

if [ "${DOSBOX_IMAGE:-floppy}" = hdd ]; then
  # 40 cylinders of 16 heads and 63 sectors; one partition from sector 63 to the end.
  sectors=$((40 * 16 * 63))
  size=$((sectors - 63))
  truncate -s $((sectors * 512)) "$image"
  mkfs.fat -F 16 -s 4 -h 63 --offset 63 "$image" $((size / 2)) >/dev/null
  perl -e 'my ($start, $size) = @ARGV;
           my $entry = pack("C C C C C C C C V V", 0x80, 1, 1, 0, 0x06, 15, 0xFF, 0xFF, $start, $size);
           print $entry, "\0" x 48, "\x55\xAA"' 63 "$size" |
    dd of="$image" bs=1 seek=446 conv=notrunc status=none
  mtools_image="$image@@$((63 * 512))"
  mount="imgmount d C:\\GAME.IMG -t hdd -size 512,63,16,40"
  drive=D:
else
  mkfs.fat -C "$image" 1440 >/dev/null
  mtools_image=$image
  mount="imgmount a C:\\GAME.IMG -t floppy"
  drive=A:
fi
if [ -n "$(ls -A "$folder")" ]; then
  mcopy -s -i "$mtools_image" "$folder"/* ::
  while IFS= read -r -d '' file; do
    mattrib -i "$mtools_image" +r "::${file#"$folder"}"
  done < <(find "$folder" -type f ! -perm -u+w -print0)
fi

# The batch's own files stay on C:; COMMAND runs on the image's drive, on a screen
# cleared of imgmount's own words. The image holds all that DOSBox wrote once it ends.
status=0
"$here/dosbox-run.sh" "$tools" "$work/C" "$mount"$'\nCLS\n'"$drive"$'\n'"$command"$'\n'"C:" "$@" || status=$?
cp "$work/dosbox.log" "$folder/../dosbox.log" 2>/dev/null || true
[ "$status" -eq 0 ] || exit "$status"

find "$folder" -mindepth 1 -delete
mcopy -s -n -i "$mtools_image" '::*' "$folder/" 2>/dev/null || true
cp "$work/C/STATUS.TXT" "$work/C/SCREEN.TXT" "$folder/"
