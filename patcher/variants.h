// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Each variant once: its digit, the words that name its stick and button, the table it
// writes and the code of its own that marks its patch. The build, the recognition of a target and the tests all read these rows.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

#include "patcher/patch_table.h"

namespace kelvano {

struct VariantRow {
  int Digit;                       // KELVANO<Digit>
  std::string_view TitleLine2;     // the second title line
  std::string_view UpViewControl;  // "stick 1, button 2"
  PatchTable Table;                // what it writes
  // Code of its own in its tail, which the game does not hold: all of it in a target shows
  // that this variant's patch went in there. The rest of the tail may be the game's (the
  // single bytes at +299h and +29Bh, the 74h at +29Ah that KELVANO1 leaves, code that
  // KELVANO2 keeps), so alone it tells nothing.
  PatchRecord Mark;
};

inline constexpr VariantRow Variants[] = {
    // XOR AX,AX; JMP SHORT +2B8h; nine NOPs
    {1, "   Adds Analog Throttle and UP View on Stick 1 Button 2 to Red Baron", "stick 1, button 2",
     tables::Variant1, {0x29C, std::span<const std::uint8_t>(tables::Stick1Button2Tail).subspan(1)}},
    // MOV AL,[2BA5h]; OR AL,AL; JZ +2B8h
    {2, "   Adds Analog Throttle and UP View on Stick 2 Button 1 to Red Baron", "stick 2, button 1",
     tables::Variant2, {0x29C, std::span<const std::uint8_t>(tables::Stick2Button1Tail).subspan(3, 7)}},
};

// Each target state is told against one other program.
static_assert(std::size(Variants) == 2, "the recognition knows exactly one other variant");

// The row of the digit, or one past the last; reading past the last stops the build.
consteval std::size_t RowOf(int digit, bool other = false) {
  std::size_t row = 0;
  while (row < std::size(Variants) && (Variants[row].Digit == digit) == other) ++row;
  return row;
}

consteval const VariantRow& VariantOf(int digit) { return Variants[RowOf(digit)]; }
consteval const VariantRow& OtherVariantOf(int digit) { return Variants[RowOf(digit, true)]; }

// The rows of this program and of the other one.
extern const VariantRow& BuildRow;
extern const VariantRow& OtherRow;

}  // namespace kelvano
