// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The recognition of what a target holds, over every way a write of the table can be cut:
// between the pages or sectors of the one write, at anchors that put a boundary at every
// byte of the span, and after or before any byte of the older one-byte-at-a-time order;
// on random originals and on originals that hold bytes of the tables as the game's own.
#include "patcher/target_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "patcher/outcome.h"
#include "patcher/variants.h"
#include "third_row.h"

namespace kelvano {
namespace {

using Bytes = std::vector<std::uint8_t>;
using S = TargetState;

constexpr std::size_t First = 0x1B;  // the first byte either table writes
constexpr std::size_t Past = PatchReach;
constexpr std::size_t Jump29A = 0x29A;

PatchTable Table(int digit) { return Variants[digit - 1].Table; }

// The table's bytes laid over span, as the one write lays them.
Bytes Laid(Bytes span, PatchTable table) {
  for (const PatchRecord& record : table)
    std::copy(record.Bytes.begin(), record.Bytes.end(), span.begin() + record.Delta);
  return span;
}

// Random bytes that hold no table's byte where that table writes it.
Bytes Original(std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes span(Past);
  for (std::uint8_t& byte : span) byte = static_cast<std::uint8_t>(random());
  const Bytes one = Laid(Bytes(Past, 0), Table(1)), two = Laid(Bytes(Past, 0), Table(2));
  const Bytes oneMask = Laid(Bytes(Past, 1), Table(1)), twoMask = Laid(Bytes(Past, 1), Table(2));
  for (std::size_t at = 0; at < Past; ++at)
    while ((span[at] == one[at] && one[at] != oneMask[at]) || (span[at] == two[at] && two[at] != twoMask[at]))
      span[at] ^= 0x55;
  return span;
}

struct Run {
  std::size_t at;
  Bytes bytes;
};

struct NamedOriginal {
  std::string name;
  Bytes span;
};

NamedOriginal Holding(const std::string& name, const std::vector<Run>& runs) {
  Bytes span = Original(8);
  for (const Run& run : runs) std::copy(run.bytes.begin(), run.bytes.end(), span.begin() + run.at);
  return {name, span};
}

const Bytes Tail2(Variants[1].Table.back().Bytes.begin(), Variants[1].Table.back().Bytes.end());
const Run KeptCode = {0x2A3, {0x8B, 0x4E, 0x06, 0x83, 0xE1, 0x03}};  // MOV CX,[BP+6]; AND CX,3

// Originals whose own code holds bytes of the tails where the tables write them: each
// neighbouring pair of KELVANO2's tail, the code it keeps, the jump 74h at +29A, a
// MOV DX,0301h at +297, and parts of a call beside that code.
std::vector<NamedOriginal> GameCodeOriginals() {
  std::vector<NamedOriginal> originals;
  for (std::size_t i = 0; i + 1 < Tail2.size(); ++i)
    originals.push_back(Holding("pair at +" + std::to_string(0x299 + i), {{0x299 + i, {Tail2[i], Tail2[i + 1]}}}));
  originals.push_back(Holding("kept code", {KeptCode}));
  originals.push_back(Holding("74 at +29A", {{Jump29A, {0x74}}}));
  originals.push_back(Holding("BA 01 03 at +297", {{0x297, {0xBA, 0x01, 0x03}}}));
  originals.push_back(Holding("03 74 0D at +299", {{0x299, {0x03, 0x74, 0x0D}}}));
  originals.push_back(Holding("90 90 at +105 and the kept code", {{0x105, {0x90, 0x90}}, KeptCode}));
  originals.push_back(Holding("58 90 at +6A and the kept code", {{0x6A, {0x58, 0x90}}, KeptCode}));
  return originals;
}

std::vector<NamedOriginal> AllOriginals() {
  std::vector<NamedOriginal> originals = {{"random 5", Original(5)}, {"random 6", Original(6)}};
  for (NamedOriginal& original : GameCodeOriginals()) originals.push_back(std::move(original));
  return originals;
}

TargetState Seen(const Bytes& span, int own) { return Recognise(span, RowOf(own)).State; }

// Whether a run of the program "own" writes its table over this state, as the outcome
// table says.
bool Writes(TargetState state, int own) {
  return OutcomeOf(state, CoversAll(Table(own), Table(3 - own))).Action == PatchAction::WriteTable;
}

// The one pair that KELVANO2's order of writing cannot tell from its own cut: 02 74 where
// KELVANO1 writes 03 and nothing, a 74h that KELVANO1 would leave.
bool HoldsKelvano2sFirstPair(const Bytes& original) { return original[0x299] == 0x02 && original[Jump29A] == 0x74; }

// What must hold of any cut-short write of `torn`'s table into original: its own program
// completes it and says what it holds (whole only where it is whole); the other program
// never calls it its own, and either writes its whole table over it without leaving a
// byte of the torn patch behind (KELVANO2's 74h at +29A) or refuses it. Only on an
// original that holds 02 74 at +299 may KELVANO1 not complete its own cut, and then it
// says that it may be KELVANO2's, and KELVANO2 completes it.
void ExpectCutShortJudgedSafely(const Bytes& original, const Bytes& cut, int torn, const std::string& label) {
  const TargetState own = Seen(cut, torn);
  const int other = 3 - torn;
  if (own == S::OwnWhole) {
    EXPECT_EQ(cut, Laid(original, Table(torn))) << label << ": called whole";
  } else if (torn == 1 && HoldsKelvano2sFirstPair(original) && own == S::MaybeOtherPart) {
    EXPECT_TRUE(Writes(Seen(cut, 2), 2)) << label << ": nobody completes it";
  } else {
    EXPECT_TRUE(own == S::OwnPart || own == S::Begun || own == S::Original)
        << label << " seen by its own program as " << static_cast<int>(own);
  }
  const TargetState theirs = Seen(cut, other);
  EXPECT_TRUE(theirs != S::OwnWhole && theirs != S::OwnPart) << label << " called KELVANO" << other << "'s";
  EXPECT_FALSE(other == 2 && theirs == S::MaybeOtherPart) << label << ": KELVANO2 writes every byte KELVANO1 does";
  if (theirs == S::OtherWhole) {
    EXPECT_EQ(cut, Laid(original, Table(torn))) << label << ": called whole";
  }
  if (Writes(theirs, other)) {
    const Bytes after = Laid(cut, Table(other));
    EXPECT_TRUE(after[Jump29A] == original[Jump29A] || other == 2)
        << label << ": KELVANO1 would leave KELVANO2's byte at +29A";
  }
}

TEST(TargetState, WholeAndOriginalSpans) {
  for (const NamedOriginal& original : AllOriginals()) {
    SCOPED_TRACE(original.name);
    for (int own : {1, 2}) {
      EXPECT_EQ(Seen(original.span, own), S::Original);
      EXPECT_EQ(Seen(Laid(original.span, Table(own)), own), S::OwnWhole);
      EXPECT_EQ(Seen(Laid(original.span, Table(3 - own)), own), S::OtherWhole);
      // A file that ends inside the span: what is not there was never written.
      const Bytes shorter(original.span.begin(), original.span.begin() + 0x200);
      EXPECT_EQ(Seen(shorter, own), S::Original);
      const Bytes patched = Laid(original.span, Table(own));
      EXPECT_EQ(Seen(Bytes(patched.begin(), patched.begin() + 0x200), own), S::Begun) << "the calls, not whose";
    }
  }
}

// Both tables over each other. KELVANO2 over KELVANO1 is KELVANO2's whole patch. KELVANO1's
// bytes over KELVANO2's leave KELVANO2's 74h at +29A: a lone byte, which the rule cannot
// tell from the original's, so it reads as KELVANO1's whole patch (and KELVANO2 replaces it).
TEST(TargetState, BothTablesOverEachOther) {
  const Bytes original = Original(4);
  const Bytes twoOverOne = Laid(Laid(original, Table(1)), Table(2));
  EXPECT_EQ(Seen(twoOverOne, 2), S::OwnWhole);
  EXPECT_EQ(Seen(twoOverOne, 1), S::OtherWhole);
  const Bytes oneOverTwo = Laid(Laid(original, Table(2)), Table(1));
  ASSERT_EQ(oneOverTwo[Jump29A], 0x74);
  EXPECT_EQ(Seen(oneOverTwo, 1), S::OwnWhole);
  EXPECT_EQ(Seen(oneOverTwo, 2), S::OtherWhole);
  // With KELVANO2's 02 before it, the 74h is KELVANO2's as far as anyone can tell.
  Bytes mix = oneOverTwo;
  mix[0x299] = 0x02;
  EXPECT_EQ(Seen(mix, 1), S::MaybeOtherPart);
  EXPECT_EQ(Seen(mix, 2), S::OtherPartOrMix);
  EXPECT_TRUE(CoversAll(Table(2), Table(1)));
  EXPECT_FALSE(CoversAll(Table(1), Table(2)));
}

// Each subset of the pieces that boundaries every `sector` bytes cut the span into, with the
// span's first byte at every distance from such a boundary.
void ForEverySectorSplit(std::size_t sector, const std::function<void(const std::vector<bool>&, const std::vector<std::size_t>&, std::size_t)>& each) {
  for (std::size_t anchor = sector * 8 - Past; anchor < sector * 8; ++anchor) {
    std::vector<std::size_t> cuts = {First};
    for (std::size_t at = First + 1; at < Past; ++at)
      if ((anchor + at) % sector == 0) cuts.push_back(at);
    cuts.push_back(Past);
    const std::size_t pieces = cuts.size() - 1;
    if (pieces == 1) continue;
    for (unsigned landed = 1; landed + 1 < (1u << pieces); ++landed) {
      std::vector<bool> in(pieces);
      for (std::size_t piece = 0; piece < pieces; ++piece) in[piece] = (landed & (1u << piece)) != 0;
      each(in, cuts, anchor);
    }
  }
}

// The one write cut at page or sector boundaries, on every original.
TEST(TargetState, EveryPageAndSectorSplitOfTheWrite) {
  int judged = 0;
  for (const NamedOriginal& original : AllOriginals()) {
    for (const std::size_t sector : {std::size_t{512}, std::size_t{4096}}) {
      for (int torn : {1, 2}) {
        const Bytes whole = Laid(original.span, Table(torn));
        ForEverySectorSplit(sector, [&](const std::vector<bool>& in, const std::vector<std::size_t>& cuts, std::size_t anchor) {
          Bytes cut = original.span;
          std::string pieces;
          for (std::size_t piece = 0; piece < in.size(); ++piece) {
            pieces += in[piece] ? '1' : '0';
            if (in[piece]) std::copy(whole.begin() + cuts[piece], whole.begin() + cuts[piece + 1], cut.begin() + cuts[piece]);
          }
          ExpectCutShortJudgedSafely(original.span, cut, torn, original.name + ", KELVANO" + std::to_string(torn) +
                                                                  " anchor " + std::to_string(anchor) + " pieces " + pieces);
          ++judged;
        });
      }
    }
  }
  EXPECT_GT(judged, 40000);
}

// The older order, one byte at a time in table order: every prefix, and every suffix.
TEST(TargetState, EveryPrefixAndSuffixOfTheByteWrites) {
  for (const NamedOriginal& original : AllOriginals()) {
    for (int torn : {1, 2}) {
      std::vector<std::size_t> order;
      for (const PatchRecord& record : Table(torn))
        for (std::size_t i = 0; i < record.Bytes.size(); ++i) order.push_back(static_cast<std::size_t>(record.Delta) + i);
      const Bytes whole = Laid(original.span, Table(torn));
      for (std::size_t count = 1; count < order.size(); ++count) {
        Bytes prefix = original.span, suffix = original.span;
        for (std::size_t i = 0; i < count; ++i) prefix[order[i]] = whole[order[i]];
        for (std::size_t i = order.size() - count; i < order.size(); ++i) suffix[order[i]] = whole[order[i]];
        const std::string label = original.name + ", KELVANO" + std::to_string(torn) + " " + std::to_string(count) + " bytes";
        ExpectCutShortJudgedSafely(original.span, prefix, torn, label + " from the start");
        ExpectCutShortJudgedSafely(original.span, suffix, torn, label + " to the end");
      }
    }
  }
}

// KELVANO2's write cut over KELVANO1's whole patch, and KELVANO1's over KELVANO2's (which
// only a race without locks or an older version makes): never called whole where it is not.
TEST(TargetState, EverySectorSplitOfOneWriteOverTheOther) {
  for (const NamedOriginal& original : AllOriginals()) {
    for (int torn : {1, 2}) {
      const int under = 3 - torn;
      const Bytes below = Laid(original.span, Table(under)), whole = Laid(below, Table(torn));
      ForEverySectorSplit(512, [&](const std::vector<bool>& in, const std::vector<std::size_t>& cuts, std::size_t) {
        Bytes cut = below;
        for (std::size_t piece = 0; piece < in.size(); ++piece)
          if (in[piece]) std::copy(whole.begin() + cuts[piece], whole.begin() + cuts[piece + 1], cut.begin() + cuts[piece]);
        const std::string label = original.name + ", KELVANO" + std::to_string(torn) + " over KELVANO" + std::to_string(under);
        for (int own : {1, 2}) {
          const TargetState state = Seen(cut, own);
          if (state == S::OwnWhole) {
            EXPECT_EQ(cut, Laid(cut, Table(own))) << label;
          }
          if (state == S::OtherWhole) {
            EXPECT_EQ(cut, Laid(cut, Table(3 - own))) << label;
          }
        }
        // KELVANO1's write over KELVANO2's already left the 74h (only a race or an older
        // version writes so); over KELVANO1's patch, KELVANO2's cut must not lead KELVANO1
        // to leave it.
        const bool twos74 = torn == 2 && cut[Jump29A] == 0x74 && original.span[Jump29A] != 0x74;
        EXPECT_FALSE(twos74 && Writes(Seen(cut, 1), 1)) << label << ": KELVANO1 would leave KELVANO2's 74h";
      });
    }
  }
}

// Each mark is a run of its own table's bytes, and no byte of it is what the other table
// writes there: where the other's patch stands, the mark does not.
TEST(TargetState, EachMarkIsItsOwnCode) {
  for (const TableRow& row : Variants) {
    const TableRow& other = Variants[2 - row.Digit];
    const Bytes own = Laid(Bytes(Past, 0), row.Table), ownMask = Laid(Bytes(Past, 1), row.Table);
    const Bytes theirs = Laid(Bytes(Past, 0), other.Table), theirMask = Laid(Bytes(Past, 1), other.Table);
    ASSERT_GE(row.Mark.Bytes.size(), 2u);
    for (std::size_t i = 0; i < row.Mark.Bytes.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(row.Mark.Delta) + i;
      EXPECT_TRUE(own[at] == row.Mark.Bytes[i] && own[at] == ownMask[at]) << row.Digit << " +" << std::hex << at;
      EXPECT_TRUE(theirs[at] != theirMask[at] || theirs[at] != row.Mark.Bytes[i]) << row.Digit << " +" << std::hex << at;
    }
  }
}

// Named points of the byte order, with the state each program sees.
TEST(TargetState, NamedCuts) {
  const Bytes random = Original(7);
  const Bytes jump = Holding("74 03 at +29A", {{Jump29A, {0x74, 0x03}}}).span;
  const Bytes pair = Holding("02 74 at +299", {{0x299, {0x02, 0x74}}}).span;
  struct Case {
    const Bytes& original;
    int torn;
    std::size_t bytes;  // of the table's bytes, in order, landed
    TargetState one, two;
  } cases[] = {
      {random, 1, 1, S::Original, S::Original},  // 00 at +1B alone may be the original's
      {random, 1, 3, S::Original, S::Original},  // and 0E at +55, and 50 at +64
      {random, 1, 4, S::Original, S::Original},  // 50 B8: part of a call, as the game may hold
      {random, 1, 10, S::Begun, S::Begun},       // the first call whole, which it cannot
      {random, 2, 19, S::Begun, S::Begun},       // 02 at +299 alone: KELVANO1 writes over it
      {random, 2, 20, S::MaybeOtherPart, S::Begun},  // 02 74: KELVANO1 would leave the 74
      {random, 2, 27, S::MaybeOtherPart, S::Begun},    // all but the last byte of KELVANO2's mark
      {random, 2, 28, S::OtherPartOrMix, S::OwnPart},  // its mark whole: its own code
      {random, 1, 19, S::Begun, S::Begun},            // 03 at +299 alone
      {random, 1, 21, S::Begun, S::Begun},            // 0D 31: the game may hold any two
      // The original holds 74 03 at +29A: KELVANO1's calls alone are nobody's in particular.
      {jump, 1, 18, S::Begun, S::Begun},
      // It holds 02 74 at +299: KELVANO2's write, cut after its 74h, is the same bytes.
      {pair, 1, 18, S::MaybeOtherPart, S::Begun},
  };
  for (const Case& c : cases) {
    Bytes span = c.original;
    std::size_t left = c.bytes;
    for (const PatchRecord& record : Table(c.torn))
      for (std::size_t i = 0; i < record.Bytes.size() && left > 0; ++i, --left) span[record.Delta + i] = record.Bytes[i];
    EXPECT_EQ(Seen(span, 1), c.one) << "KELVANO" << c.torn << " " << c.bytes;
    EXPECT_EQ(Seen(span, 2), c.two) << "KELVANO" << c.torn << " " << c.bytes;
  }
}

// A signature match that the patch's bytes make inside its span is not the game's; one that
// lies there before any patch, or on bytes that no table writes, is.
TEST(TargetState, AMatchThatATableMakesInsideItsSpan) {
  const Bytes original = Holding("BA 01 03 at +297", {{0x297, {0xBA, 0x01, 0x03}}}).span;
  EXPECT_FALSE(MadeByATable(original, 0x297, Variants));
  EXPECT_TRUE(MadeByATable(Laid(original, Table(2)), 0x297, Variants));
  Bytes cut = original;
  for (const PatchRecord& record : Table(2)) std::copy(record.Bytes.begin(), record.Bytes.end(), cut.begin() + record.Delta);
  std::copy(original.begin() + 0x29A, original.end(), cut.begin() + 0x29A);  // cut after its 02h
  EXPECT_TRUE(MadeByATable(cut, 0x297, Variants));
  Bytes elsewhere = Laid(original, Table(2));
  std::copy_n(std::begin({0xBA, 0x01, 0x02}), 3, elsewhere.begin() + 0x200);
  EXPECT_FALSE(MadeByATable(elsewhere, 0x200, Variants)) << "no table writes there";
}

// A third row of the test's own beside the two shipped: each row's whole patch is its own
// to itself and names that row to the others; a part of one names it too; and whether a
// program may write over it follows from the tables alone.
TEST(TargetState, AThirdRowIsRecognisedAsARow) {
  const std::array<TableRow, 3> rows = {Variants[0], Variants[1], TableOf(TestRows[0])};
  const Bytes original = Original(9);
  for (std::size_t row = 0; row < rows.size(); ++row)
    EXPECT_EQ(Recognise(original, row, rows).State, TargetState::Original) << row;
  for (std::size_t torn = 0; torn < rows.size(); ++torn) {
    const Bytes whole = Laid(original, rows[torn].Table);
    Bytes tail = original;  // its tail alone, with the mark, as a write cut before the calls leaves it
    for (std::size_t at = 0x299; at < Past; ++at) tail[at] = whole[at];
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const Recognition seen = Recognise(whole, row, rows);
      SCOPED_TRACE("KELVANO" + std::to_string(rows[torn].Digit) + " seen by KELVANO" + std::to_string(rows[row].Digit));
      if (row == torn) {
        EXPECT_EQ(seen.State, TargetState::OwnWhole);
        EXPECT_EQ(Recognise(tail, row, rows).State, TargetState::OwnPart);
        continue;
      }
      EXPECT_EQ(seen.State, TargetState::OtherWhole);
      EXPECT_EQ(seen.Others, RowBit(torn));
      const Recognition part = Recognise(tail, row, rows);
      EXPECT_EQ(part.State, TargetState::OtherPartOrMix);
      // KELVANO1's tail and the third's share the 0D at +29B and their NOPs: each names both.
      EXPECT_NE(part.Others & RowBit(torn), 0u);
      EXPECT_EQ(part.Others & RowBit(row), 0u);
    }
  }
  // KELVANO2's tail writes +29A, which neither other row writes: only it replaces the others.
  EXPECT_TRUE(CoversAll(rows[1].Table, RowBit(0) | RowBit(2), rows));
  EXPECT_TRUE(CoversAll(rows[2].Table, RowBit(0), rows));
  EXPECT_FALSE(CoversAll(rows[2].Table, RowBit(0) | RowBit(1), rows));
  EXPECT_TRUE(CoversAll(rows[0].Table, 0, rows));
}

}  // namespace
}  // namespace kelvano
