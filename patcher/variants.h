// Each variant once: its digit, the words that name its stick and button, the table it
// writes and the code of its own that marks its patch. The build, the recognition of a
// target, the documents and the tests all read these rows; a variant more is a row more
// here and its digit in KELVANO_VARIANTS (CMakeLists.txt).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "patcher/patch_table.h"

namespace kelvano {

struct VariantRow {
  int Digit;                       // KELVANO<Digit>, 1 to 9
  std::string_view TitleLine2;     // the second title line
  std::string_view UpViewControl;  // "stick 1, button 2"
  PatchTable Table;                // what it writes
  // Code of its own in its tail, which the game does not hold: all of it in a target shows
  // that this variant's patch went in there. The rest of the tail may be the game's (the
  // single bytes at +299h and +29Bh, the 74h at +29Ah that KELVANO1 leaves, code that
  // KELVANO2 keeps), so alone it tells nothing.
  PatchRecord Mark;
};

// What a program keeps of each row to judge a target: no words, so that a program carries
// only its own title.
struct TableRow {
  int Digit;
  PatchTable Table;
  PatchRecord Mark;
};

constexpr TableRow TableOf(const VariantRow& row) { return {row.Digit, row.Table, row.Mark}; }

inline constexpr VariantRow ShippedRows[] = {
    // XOR AX,AX; JMP SHORT +2B8h; nine NOPs
    {1, "   Adds Analog Throttle and UP View on Stick 1 Button 2 to Red Baron", "stick 1, button 2",
     tables::Variant1, {0x29C, std::span<const std::uint8_t>(tables::Stick1Button2Tail).subspan(1)}},
    // MOV AL,[2BA5h]; OR AL,AL; JZ +2B8h
    {2, "   Adds Analog Throttle and UP View on Stick 2 Button 1 to Red Baron", "stick 2, button 1",
     tables::Variant2, {0x29C, std::span<const std::uint8_t>(tables::Stick2Button1Tail).subspan(3, 7)}},
};

template <std::size_t N, std::size_t M>
consteval std::array<VariantRow, N + M> Joined(const VariantRow (&first)[N], const std::array<VariantRow, M>& then) {
  std::array<VariantRow, N + M> rows{};
  std::copy(std::begin(first), std::end(first), rows.begin());
  std::copy(then.begin(), then.end(), rows.begin() + N);
  return rows;
}

}  // namespace kelvano

#ifdef KELVANO_TEST_ROWS
#include KELVANO_TEST_ROWS  // its TestRows: rows that a test builds with, never shipped
#endif

namespace kelvano {

// Every row, whole: read at compile time only (the titles of the program's own row).
#ifdef KELVANO_TEST_ROWS
inline constexpr auto Rows = Joined(ShippedRows, TestRows);
#else
inline constexpr auto Rows = Joined(ShippedRows, std::array<VariantRow, 0>{});
#endif

template <std::size_t N>
consteval std::array<TableRow, N> TablesOf(const std::array<VariantRow, N>& rows) {
  std::array<TableRow, N> tables{};
  for (std::size_t row = 0; row < N; ++row) tables[row] = TableOf(rows[row]);
  return tables;
}

// The rows as the recognition reads them, in the same order.
inline constexpr auto Variants = TablesOf(Rows);

// Rows by their place in Variants, one bit each.
using RowSet = std::uint32_t;
static_assert(std::size(Variants) <= 32, "a RowSet holds a bit per row");
constexpr RowSet RowBit(std::size_t row) { return RowSet{1} << row; }

// The first row of the set (one past the last row for none).
constexpr std::size_t FirstRowOf(RowSet rows) {
  std::size_t row = 0;
  while (row < std::size(Variants) && (rows & RowBit(row)) == 0) ++row;
  return row;
}

// The row of the digit, or one past the last.
constexpr std::size_t RowOf(int digit) {
  std::size_t row = 0;
  while (row < std::size(Variants) && Variants[row].Digit != digit) ++row;
  return row;
}

consteval bool DigitsAreOneEach() {
  for (std::size_t row = 0; row < std::size(Variants); ++row)
    if (Variants[row].Digit < 1 || Variants[row].Digit > 9 || RowOf(Variants[row].Digit) != row) return false;
  return true;
}
static_assert(DigitsAreOneEach(), "each row has a digit of its own, 1 to 9: it names a program");

constexpr const VariantRow& VariantOf(int digit) { return Rows[RowOf(digit)]; }

// This program's place in Variants.
extern const std::size_t BuildRowIndex;

}  // namespace kelvano
