// What a recognised target holds where the patch goes, told from the bytes the scan kept
// (from the first signature on, as far as the patch reaches or the file ends), against the
// rows of patcher/variants.h: no file, no console, no globals, so that the patch, the check
// and the tests judge alike, for any number of rows.
//
// Only the patched values are known, not the original's, and an original may well hold
// some of them: by chance (a zero where a table writes 00), or because they are the game's
// own code (the tails keep some of it). So a target shows a patch only where it holds whole
// what the game cannot hold: an interrupt call that every table writes, or a variant's own
// code (its mark, patcher/variants.h); without one it is the original, whatever else of the
// tails or of a part of a call (two NOPs, a POP AX) it holds. Within a patch, a byte counts as a table's
// only where the target holds it and holds the table's byte beside it too: a lone byte that
// matches is taken as the original's, two neighbours that both match as written. A whole
// table is told byte for byte. A write cut between pages or sectors leaves runs, not lone
// bytes, except where a boundary falls next to a one-byte record or a record's end; a
// lone byte so left is one the program that runs next writes over, or the byte at +29Ah,
// which KELVANO1 does not write: alone there it reads as the original's, so KELVANO1's
// whole table beside KELVANO2's byte at +29Ah (the mix that older versions made) reads
// as KELVANO1's whole patch. The errors left are on the safe side: within a patch, a run
// of the game's own bytes that matches the other's tail (02 74 at +299h) makes KELVANO1
// refuse, writing nothing, where it would have completed its own.
#pragma once

#include <cstdint>
#include <span>

#include "patcher/patch_table.h"
#include "patcher/variants.h"
#include "services/every_value.h"

namespace kelvano {

// As the program of one row sees the target; "other" is any other row.
enum class TargetState : std::uint8_t {
  Original,        // no byte of any table counts
  OwnWhole,        // this program's whole table, and no byte that only another writes
  OwnPart,         // some of this program's bytes (or only bytes others write alike), the rest the original's
  OtherWhole,      // another's whole table, and no byte that only a third or this program writes
  OtherPartOrMix,  // bytes only others write, without a whole table, or beside bytes only this one writes
  Unknown,         // not four signatures: not a version these programs know
};

constexpr bool IsTargetState(TargetState state) {
  switch (state) {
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
  // The other rows whose patch the target holds: for OtherWhole the one whose whole table
  // it is; for OtherPartOrMix each with a byte that counts there and that this program does
  // not write alike; none for the other states.
  RowSet Others;
};

// For a target the scan recognised (never Unknown), as the program of row own sees it.
Recognition Recognise(std::span<const std::uint8_t> kept, std::size_t own,
                      std::span<const TableRow> rows = Variants);

// Whether the table, placed at anchor, ends within the signed 32-bit offsets, so that no
// sum on its offsets overflows and the file stays within them after the patch.
bool EndsWithinOffsets(std::int32_t anchor, PatchTable table);

// Whether own writes every byte that other writes: then its patch replaces all of the other's.
bool CoversAll(PatchTable own, PatchTable other);
// The same over each row of the set: whether own may write over what they left.
bool CoversAll(PatchTable own, RowSet others, std::span<const TableRow> rows = Variants);

}  // namespace kelvano
