// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "patcher/target_state.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace kelvano {

namespace {

// What a table writes at each distance from the anchor, nothing where it writes nothing.
using Written = std::array<std::optional<std::uint8_t>, PatchReach>;

Written WrittenBy(PatchTable table) {
  Written written{};
  for (const PatchRecord& record : table) {
    std::size_t at = static_cast<std::size_t>(record.Delta);
    for (const std::uint8_t byte : record.Bytes)
      if (at < written.size()) written[at++] = byte;
  }
  return written;
}

struct Standing {
  bool all = true;    // every byte the table writes stands
  bool only = false;  // some byte counts that the other table does not put there
  bool any = false;   // some byte counts
};

bool Stands(std::span<const std::uint8_t> kept, const Written& table, std::size_t at) {
  return at < table.size() && table[at] && at < kept.size() && kept[at] == *table[at];
}

// A byte that stands beside another of the same table that stands too.
bool Counts(std::span<const std::uint8_t> kept, const Written& table, std::size_t at) {
  return Stands(kept, table, at) && ((at > 0 && Stands(kept, table, at - 1)) || Stands(kept, table, at + 1));
}

// The whole run, where it stands in kept: the game may hold a part of one (two NOPs, a
// POP AX), not all of it.
bool HoldsWhole(std::span<const std::uint8_t> kept, const PatchRecord& run) {
  const std::size_t at = static_cast<std::size_t>(run.Delta);
  return at + run.Bytes.size() <= kept.size() && std::equal(run.Bytes.begin(), run.Bytes.end(), kept.begin() + at);
}

bool InTable(PatchTable table, const PatchRecord& record) {
  for (const PatchRecord& other : table)
    if (other.Delta == record.Delta && other.Bytes.size() == record.Bytes.size() &&
        std::equal(other.Bytes.begin(), other.Bytes.end(), record.Bytes.begin()))
      return true;
  return false;
}

// A whole record of more than one byte that both tables write alike (an interrupt call),
// or a whole mark. A write cut between pages or sectors that put KELVANO2's byte at +29Ah
// in leaves one of them whole: the piece that holds +29Ah holds the marks, or is the first
// piece or a whole sector or page, and then holds the second call.
bool PatchBegun(std::span<const std::uint8_t> kept, const VariantRow& own, const VariantRow& other) {
  for (const PatchRecord& record : own.Table)
    if (record.Bytes.size() > 1 && InTable(other.Table, record) && HoldsWhole(kept, record)) return true;
  return HoldsWhole(kept, own.Mark) || HoldsWhole(kept, other.Mark);
}

// How the first table's bytes stand in kept, beside the second's.
Standing StandingOf(std::span<const std::uint8_t> kept, const Written& table, const Written& beside) {
  Standing standing;
  for (std::size_t at = 0; at < table.size(); ++at) {
    if (!table[at]) continue;
    const bool stands = Stands(kept, table, at);
    const bool counts = Counts(kept, table, at);
    standing.all = standing.all && stands;
    standing.any = standing.any || counts;
    standing.only = standing.only || (counts && beside[at] != table[at]);
  }
  return standing;
}

}  // namespace

TargetState StateOf(std::span<const std::uint8_t> kept, const VariantRow& own, const VariantRow& other) {
  if (!PatchBegun(kept, own, other)) return TargetState::Original;
  const Written ownBytes = WrittenBy(own.Table), otherBytes = WrittenBy(other.Table);
  const Standing mine = StandingOf(kept, ownBytes, otherBytes);
  const Standing theirs = StandingOf(kept, otherBytes, ownBytes);
  if (mine.all && !theirs.only) return TargetState::OwnWhole;
  if (theirs.all && !mine.only) return TargetState::OtherWhole;
  if (!mine.any && !theirs.any) return TargetState::Original;
  if (!theirs.only) return TargetState::OwnPart;
  return TargetState::OtherPartOrMix;
}

bool EndsWithinOffsets(std::int32_t anchor, PatchTable table) {
  std::int64_t end = anchor;
  for (const PatchRecord& record : table)
    end = std::max(end, std::int64_t{anchor} + record.Delta + static_cast<std::int64_t>(record.Bytes.size()));
  return end <= std::numeric_limits<std::int32_t>::max();
}

bool CoversAll(PatchTable own, PatchTable other) {
  const Written ownBytes = WrittenBy(own), otherBytes = WrittenBy(other);
  for (std::size_t at = 0; at < otherBytes.size(); ++at)
    if (otherBytes[at] && !ownBytes[at]) return false;
  return true;
}

}  // namespace kelvano
