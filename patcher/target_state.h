// What a recognised target holds where the patch goes, told from the bytes the scan kept
// (from the first signature on, as far as the patch reaches or the file ends): no file, no
// console, no globals, so that the patch, the check and the tests judge alike.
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
// row may have written: a byte that it does not write, which holds the other row's value,
// and which that row's write order proves it put in. A write goes in as one span cut at
// page or sector boundaries (pieces of 512 bytes or more), or, in older versions, one
// byte at a time from the first: a byte of a record then lands with the byte before it in
// the same record, or begins a piece that runs on through that row's mark. So such a byte
// counts as the other row's only beside its predecessor in that record, or beside its
// mark; alone it is taken as the game's.
#pragma once

#include <cstdint>
#include <span>

#include "patcher/patch_table.h"
#include "patcher/variants.h"

namespace kelvano {

enum class TargetState : std::uint8_t {
  Original,        // no call and no mark: no patch, or too few of its bytes to tell
  OwnWhole,        // this program's whole table, and nothing another row may have written beside it
  OwnPart,         // this program's mark, and nothing another row may have written beside it
  OtherWhole,      // another row's whole table, without this program's mark
  OtherPartOrMix,  // another row's mark without its whole table, or marks of two rows
  Unknown,         // not four signatures: not a version these programs know
  Begun,           // a call, no other row's mark: this program completes it without a mix
  MaybeOtherPart,  // a patch begun, and bytes another row may have put in that this one would leave
};

// Every state, in the order of the enum.
inline constexpr TargetState TargetStates[] = {
    TargetState::Original,   TargetState::OwnWhole, TargetState::OwnPart, TargetState::OtherWhole,
    TargetState::OtherPartOrMix, TargetState::Unknown,  TargetState::Begun,   TargetState::MaybeOtherPart};

// For a target the scan recognised, as the row at own of rows sees it; never Unknown.
TargetState StateAmong(std::span<const std::uint8_t> kept, std::span<const VariantRow> rows, std::size_t own);
TargetState StateOf(std::span<const std::uint8_t> kept, const VariantRow& own, const VariantRow& other);

// Whether the signature match at distance at from the anchor lies on bytes that a table
// writes, holding that table's values there, in a target that shows a patch: a match the
// patch made, which does not count as one of the game's four.
bool MadeByATable(std::span<const std::uint8_t> kept, std::size_t at, std::span<const VariantRow> rows);

// Whether the table, placed at anchor, ends within the signed 32-bit offsets, so that no
// sum on its offsets overflows and the file stays within them after the patch.
bool EndsWithinOffsets(std::int32_t anchor, PatchTable table);

// Whether own writes every byte that other writes: then its patch replaces all of the other's.
bool CoversAll(PatchTable own, PatchTable other);

}  // namespace kelvano
