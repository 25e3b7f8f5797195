// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What a recognised target holds where the patch goes, told from the bytes the scan kept
// (from the first signature on, as far as the patch reaches or the file ends), against the
// rows of patcher/variants.h: no file, no console, no globals, so that the patch, the check
// and the tests judge alike, for any number of rows.
//
// Only the patched values are known, not the original's, and an original may well hold
// some of them: by chance (a zero where a table writes 00), or because they are the game's
// own code (the single bytes at +299h and +29Bh, the jump 74h at +29Ah, the code that
// KELVANO2's tail keeps; any two neighbouring bytes of a tail). So whose patch a target
// holds is told only by what the game cannot hold: a row's mark (patcher/variants.h), or
// a row's whole table. The interrupt calls that every table writes alike show that some
// patch was begun, not whose; without a call or a mark nothing shows a patch at all.
//
// A program may complete a patch begun when its whole table leaves no byte that another
// row may have put in: a byte that it does not write, which holds the other row's value,
// and which that row's way of writing proves it put in. A write goes in as one span cut
// at page or sector boundaries (pieces of 512 bytes or more), or, in older versions, one
// byte at a time from the first: a byte inside a record then lands with the byte before
// it, or begins a piece that runs on through that row's mark. So such a byte counts as
// the other row's only beside its predecessor in the same record (where this program
// writes another value or none), or beside that row's whole mark; alone it is the game's.
#pragma once

#include <cstdint>
#include <span>

#include "patcher/patch_table.h"
#include "patcher/variants.h"
#include "services/every_value.h"

namespace kelvano {

// As the program of one row sees the target; "other" is any other row.
enum class TargetState : std::uint8_t {
  Begun,           // a call, no other row's mark: this program completes it without a mix
  MaybeOtherPart,  // a patch begun, and bytes another row may have put in that this one would leave
  Original,        // no call and no mark: no patch, or too few of its bytes to tell
  OwnWhole,        // this program's whole table, and nothing another row may have put in beside it
  OwnPart,         // this program's mark, and nothing another row may have put in beside it
  OtherWhole,      // another row's whole table, and no other row's mark
  OtherPartOrMix,  // another row's mark without its whole table, or marks of two rows
  Unknown,         // not four signatures: not a version these programs know
};

constexpr bool IsTargetState(TargetState state) {
  switch (state) {
    case TargetState::Begun:
    case TargetState::MaybeOtherPart:
    case TargetState::Original:
    case TargetState::OwnWhole:
    case TargetState::OwnPart:
    case TargetState::OtherWhole:
    case TargetState::OtherPartOrMix:
    case TargetState::Unknown: return true;
  }
  return false;
}
inline constexpr auto TargetStates = EveryValue<TargetState, IsTargetState>();

struct Recognition {
  TargetState State;
  // The other rows whose patch the target holds, or may hold: for OtherWhole the one whose
  // whole table it is; for OtherPartOrMix each whose mark stands; for MaybeOtherPart each
  // that may have put in a byte this program would leave; none for the other states.
  RowSet Others;
};

// For a target the scan recognised (never Unknown), as the program of row own sees it.
Recognition Recognise(std::span<const std::uint8_t> kept, std::size_t own,
                      std::span<const TableRow> rows = Variants);

// Whether the signature match at distance at from the anchor lies on a byte that a table
// writes, holding that table's value there, in a target that shows a patch: a match the
// patch made, which does not count as one of the game's four.
bool MadeByATable(std::span<const std::uint8_t> kept, std::size_t at, std::span<const TableRow> rows = Variants);

// Whether the table, placed at anchor, ends within the signed 32-bit offsets, so that no
// sum on its offsets overflows and the file stays within them after the patch.
bool EndsWithinOffsets(std::int32_t anchor, PatchTable table);

// Whether own writes every byte that other writes: then its patch replaces all of the other's.
bool CoversAll(PatchTable own, PatchTable other);
// The same over each row of the set: whether own may write over what they left.
bool CoversAll(PatchTable own, RowSet others, std::span<const TableRow> rows = Variants);

}  // namespace kelvano
