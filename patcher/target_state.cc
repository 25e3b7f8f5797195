// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "patcher/target_state.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace kelvano {

namespace {

// What the table writes at the distance from the anchor, nothing where it writes nothing.
std::optional<std::uint8_t> ByteAt(PatchTable table, std::size_t at) {
  for (const PatchRecord& record : table) {
    const std::size_t from = static_cast<std::size_t>(record.Delta);
    if (at >= from && at - from < record.Bytes.size()) return record.Bytes[at - from];
  }
  return std::nullopt;
}

bool Stands(std::span<const std::uint8_t> kept, PatchTable table, std::size_t at) {
  const std::optional<std::uint8_t> byte = ByteAt(table, at);
  return byte && at < kept.size() && kept[at] == *byte;
}

// The whole run, where it stands in kept: the game may hold a part of one (two NOPs, a
// POP AX), not all of it.
bool HoldsWhole(std::span<const std::uint8_t> kept, const PatchRecord& run) {
  const std::size_t at = static_cast<std::size_t>(run.Delta);
  return at + run.Bytes.size() <= kept.size() && std::equal(run.Bytes.begin(), run.Bytes.end(), kept.begin() + at);
}

bool InTable(PatchTable table, const PatchRecord& record) {
  for (const PatchRecord& other : table)
    if (other.Delta == record.Delta && std::ranges::equal(other.Bytes, record.Bytes)) return true;
  return false;
}

bool InEveryTable(std::span<const TableRow> rows, const PatchRecord& record) {
  return std::ranges::all_of(rows, [&](const TableRow& row) { return InTable(row.Table, record); });
}

// A whole record of more than one byte that every table writes alike (an interrupt call),
// or a whole mark: some patch went in.
bool PatchBegun(std::span<const std::uint8_t> kept, std::span<const TableRow> rows) {
  for (const PatchRecord& record : rows.front().Table)
    if (record.Bytes.size() > 1 && InEveryTable(rows, record) && HoldsWhole(kept, record)) return true;
  return std::ranges::any_of(rows, [&](const TableRow& row) { return HoldsWhole(kept, row.Mark); });
}

// Whether every byte that the row writes stands.
bool AllStand(std::span<const std::uint8_t> kept, PatchTable table) {
  for (const PatchRecord& record : table)
    for (std::size_t i = 0; i < record.Bytes.size(); ++i)
      if (!Stands(kept, table, static_cast<std::size_t>(record.Delta) + i)) return false;
  return true;
}

// Whether other put in a byte that own does not write, as far as other's way of writing
// proves: its value beside its whole mark, or beside its predecessor in the same record
// where own writes another value there or none.
bool PutInWhereOwnWritesNothing(std::span<const std::uint8_t> kept, const TableRow& other, bool marked,
                                PatchTable own) {
  for (const PatchRecord& record : other.Table)
    for (std::size_t i = 0; i < record.Bytes.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(record.Delta) + i;
      if (ByteAt(own, at) || !Stands(kept, other.Table, at)) continue;
      if (marked || (i > 0 && Stands(kept, other.Table, at - 1) && ByteAt(own, at - 1) != record.Bytes[i - 1]))
        return true;
    }
  return false;
}

}  // namespace

Recognition Recognise(std::span<const std::uint8_t> kept, std::size_t own, std::span<const TableRow> rows) {
  if (!PatchBegun(kept, rows)) return {TargetState::Original, 0};
  RowSet whole = 0, marked = 0, leaves = 0;  // leaves: rows whose bytes own's table would leave
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const bool mark = HoldsWhole(kept, rows[row].Mark);
    if (mark) marked |= RowBit(row);
    if (AllStand(kept, rows[row].Table)) whole |= RowBit(row);
    if (row != own && PutInWhereOwnWritesNothing(kept, rows[row], mark, rows[own].Table)) leaves |= RowBit(row);
  }
  const RowSet ownBit = RowBit(own), othersMarked = marked & ~ownBit;
  if ((whole & ownBit) != 0 && leaves == 0 && othersMarked == 0) return {TargetState::OwnWhole, 0};
  for (std::size_t row = 0; row < rows.size(); ++row)
    if (row != own && (whole & RowBit(row)) != 0 && (marked & ~RowBit(row)) == 0)
      return {TargetState::OtherWhole, RowBit(row)};
  if (othersMarked != 0) return {TargetState::OtherPartOrMix, othersMarked};
  if (leaves != 0) return {TargetState::MaybeOtherPart, leaves};
  return {(marked & ownBit) != 0 ? TargetState::OwnPart : TargetState::Begun, 0};
}

bool MadeByATable(std::span<const std::uint8_t> kept, std::size_t at, std::span<const TableRow> rows) {
  if (at == 0 || Recognise(kept, 0, rows).State == TargetState::Original) return false;
  for (const TableRow& row : rows)
    for (std::size_t i = at; i < at + 3; ++i)
      if (Stands(kept, row.Table, i)) return true;
  return false;
}

bool EndsWithinOffsets(std::int32_t anchor, PatchTable table) {
  std::int64_t end = anchor;
  for (const PatchRecord& record : table)
    end = std::max(end, std::int64_t{anchor} + record.Delta + static_cast<std::int64_t>(record.Bytes.size()));
  return end <= std::numeric_limits<std::int32_t>::max();
}

bool CoversAll(PatchTable own, PatchTable other) {
  for (const PatchRecord& record : other)
    for (std::size_t i = 0; i < record.Bytes.size(); ++i)
      if (!ByteAt(own, static_cast<std::size_t>(record.Delta) + i)) return false;
  return true;
}

bool CoversAll(PatchTable own, RowSet others, std::span<const TableRow> rows) {
  for (std::size_t row = 0; row < rows.size(); ++row)
    if ((others & RowBit(row)) != 0 && !CoversAll(own, rows[row].Table)) return false;
  return true;
}

}  // namespace kelvano
