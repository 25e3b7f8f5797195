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

// Whether at begins a record of the table, or lies outside every one.
bool StartsARecord(PatchTable table, std::size_t at) {
  for (const PatchRecord& record : table) {
    const std::size_t from = static_cast<std::size_t>(record.Delta);
    if (at > from && at < from + record.Bytes.size()) return false;
  }
  return true;
}

// The whole run, where it stands in kept: the game may hold a part of one (two NOPs, a
// POP AX), not all of it.
bool HoldsWhole(std::span<const std::uint8_t> kept, const PatchRecord& run) {
  const std::size_t at = static_cast<std::size_t>(run.Delta);
  return at + run.Bytes.size() <= kept.size() && std::equal(run.Bytes.begin(), run.Bytes.end(), kept.begin() + at);
}

bool SameRecord(const PatchRecord& one, const PatchRecord& two) {
  return one.Delta == two.Delta && std::ranges::equal(one.Bytes, two.Bytes);
}

bool EveryRowWrites(std::span<const VariantRow> rows, const PatchRecord& record) {
  return std::ranges::all_of(rows, [&](const VariantRow& row) {
    return std::ranges::any_of(row.Table, [&](const PatchRecord& own) { return SameRecord(own, record); });
  });
}

// A call that every table writes alike, or a whole mark: some patch went in.
bool PatchBegun(std::span<const std::uint8_t> kept, std::span<const VariantRow> rows) {
  for (const PatchRecord& record : rows.front().Table)
    if (record.Bytes.size() > 1 && EveryRowWrites(rows, record) && HoldsWhole(kept, record)) return true;
  return std::ranges::any_of(rows, [&](const VariantRow& row) { return HoldsWhole(kept, row.Mark); });
}

// One row's table as kept holds it.
struct RowSeen {
  PatchTable table;
  Written bytes;
  bool whole;   // every byte it writes stands
  bool marked;  // its mark stands whole
};

bool Stands(std::span<const std::uint8_t> kept, const Written& table, std::size_t at) {
  return at < table.size() && table[at] && at < kept.size() && kept[at] == *table[at];
}

RowSeen SeenIn(std::span<const std::uint8_t> kept, const VariantRow& row) {
  RowSeen seen{row.Table, WrittenBy(row.Table), true, HoldsWhole(kept, row.Mark)};
  for (std::size_t at = 0; at < seen.bytes.size(); ++at)
    if (seen.bytes[at] && !Stands(kept, seen.bytes, at)) seen.whole = false;
  return seen;
}

// Whether the byte at `at`, which `own` does not write, is one that `other` put in, as far
// as its write order proves: its value, beside its predecessor in the same record where
// own writes another value or none, or beside its whole mark.
bool PutInBy(std::span<const std::uint8_t> kept, const RowSeen& other, const RowSeen& own, std::size_t at) {
  if (!Stands(kept, other.bytes, at)) return false;
  if (other.marked) return true;
  if (at == 0 || StartsARecord(other.table, at)) return false;
  const std::size_t before = at - 1;
  return Stands(kept, other.bytes, before) && own.bytes[before] != other.bytes[before];
}

// Whether own's whole table would leave a byte that another row may have put in.
bool LeavesAnothersByte(std::span<const std::uint8_t> kept, std::span<const RowSeen> rows, std::size_t own) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (row == own) continue;
    for (std::size_t at = 0; at < PatchReach; ++at)
      if (!rows[own].bytes[at] && PutInBy(kept, rows[row], rows[own], at)) return true;
  }
  return false;
}

}  // namespace

TargetState StateAmong(std::span<const std::uint8_t> kept, std::span<const VariantRow> rows, std::size_t own) {
  if (!PatchBegun(kept, rows)) return TargetState::Original;
  std::array<RowSeen, std::size(Variants)> seen{};
  const std::span<RowSeen> each(seen.data(), rows.size());
  std::size_t marks = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    each[row] = SeenIn(kept, rows[row]);
    marks += each[row].marked ? 1 : 0;
  }
  const bool leaves = LeavesAnothersByte(kept, each, own);
  const std::size_t othersMarks = marks - (each[own].marked ? 1 : 0);
  if (each[own].whole && !leaves && othersMarks == 0) return TargetState::OwnWhole;
  for (std::size_t row = 0; row < rows.size(); ++row)
    if (row != own && each[row].whole && marks == (each[row].marked ? 1 : 0)) return TargetState::OtherWhole;
  if (othersMarks > 0) return TargetState::OtherPartOrMix;
  if (leaves) return TargetState::MaybeOtherPart;
  return each[own].marked ? TargetState::OwnPart : TargetState::Begun;
}

TargetState StateOf(std::span<const std::uint8_t> kept, const VariantRow& own, const VariantRow& other) {
  const VariantRow rows[] = {own, other};
  return StateAmong(kept, rows, 0);
}

bool MadeByATable(std::span<const std::uint8_t> kept, std::size_t at, std::span<const VariantRow> rows) {
  if (at == 0 || !PatchBegun(kept, rows)) return false;
  for (const VariantRow& row : rows) {
    const Written bytes = WrittenBy(row.Table);
    for (std::size_t i = at; i < at + 3 && i < bytes.size(); ++i)
      if (Stands(kept, bytes, i)) return true;
  }
  return false;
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
