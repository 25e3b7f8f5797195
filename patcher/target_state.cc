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

// A byte that stands beside another of the same table that stands too.
bool Counts(std::span<const std::uint8_t> kept, PatchTable table, std::size_t at) {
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
    if (other.Delta == record.Delta && std::ranges::equal(other.Bytes, record.Bytes)) return true;
  return false;
}

bool InEveryTable(std::span<const TableRow> rows, const PatchRecord& record) {
  return std::ranges::all_of(rows, [&](const TableRow& row) { return InTable(row.Table, record); });
}

// A whole record of more than one byte that every table writes alike (an interrupt call),
// or a whole mark. A write cut between pages or sectors that put KELVANO2's byte at +29Ah
// in leaves one of them whole: the piece that holds +29Ah holds the marks, or is the first
// piece or a whole sector or page, and then holds the second call.
bool PatchBegun(std::span<const std::uint8_t> kept, std::span<const TableRow> rows) {
  for (const PatchRecord& record : rows.front().Table)
    if (record.Bytes.size() > 1 && InEveryTable(rows, record) && HoldsWhole(kept, record)) return true;
  return std::ranges::any_of(rows, [&](const TableRow& row) { return HoldsWhole(kept, row.Mark); });
}

// How one row's bytes stand in kept: whether all do, whether any counts, and the rows that
// write another byte, or none, where one of them counts.
struct Standing {
  bool All = true;
  bool Any = false;
  RowSet Beyond = 0;
};

Standing StandingOf(std::span<const std::uint8_t> kept, std::span<const TableRow> rows, std::size_t row) {
  Standing standing;
  const PatchTable table = rows[row].Table;
  for (const PatchRecord& record : table)
    for (std::size_t i = 0; i < record.Bytes.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(record.Delta) + i;
      standing.All = standing.All && Stands(kept, table, at);
      if (!Counts(kept, table, at)) continue;
      standing.Any = true;
      for (std::size_t other = 0; other < rows.size(); ++other)
        if (ByteAt(rows[other].Table, at) != record.Bytes[i]) standing.Beyond |= RowBit(other);
    }
  return standing;
}

}  // namespace

// A row's patch is whole where all its bytes stand and no other row's count beyond it.
Recognition Recognise(std::span<const std::uint8_t> kept, std::size_t own, std::span<const TableRow> rows) {
  if (!PatchBegun(kept, rows)) return {TargetState::Original, 0};
  RowSet all = 0, notWhole = 0, others = 0;  // others: the rows that count beyond own
  bool any = false;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const Standing standing = StandingOf(kept, rows, row);
    if (standing.All) all |= RowBit(row);
    if ((standing.Beyond & RowBit(own)) != 0) others |= RowBit(row);
    notWhole |= standing.Beyond;
    any = any || standing.Any;
  }
  const RowSet whole = all & ~notWhole;
  if ((whole & RowBit(own)) != 0) return {TargetState::OwnWhole, 0};
  if (whole != 0) return {TargetState::OtherWhole, whole & (~whole + 1)};  // the first of them
  if (!any) return {TargetState::Original, 0};
  return {others == 0 ? TargetState::OwnPart : TargetState::OtherPartOrMix, others};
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
