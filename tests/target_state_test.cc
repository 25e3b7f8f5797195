// The recognition of what a target holds, over every way a write of the table can be cut:
// between the pages or sectors of the one write, at anchors that put a boundary at every
// byte of the span, and after or before any byte of the older one-byte-at-a-time order.
#include "patcher/target_state.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "patcher/outcome.h"
#include "patcher/variants.h"
#include "third_row.h"

namespace kelvano {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t First = 0x1B;  // the first byte either table writes
constexpr std::size_t Past = PatchReach;
constexpr std::size_t Mark29A = 0x29A;

PatchTable Table(int digit) { return Variants[digit - 1].Table; }

// The table's bytes laid over span, as the one write lays them.
Bytes Laid(Bytes span, PatchTable table) {
  for (const PatchRecord& record : table)
    std::copy(record.Bytes.begin(), record.Bytes.end(), span.begin() + record.Delta);
  return span;
}

// Random bytes that hold no table's byte where that table writes it: the rule's premise.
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

TargetState Seen(const Bytes& span, int own) { return Recognise(span, RowOf(own)).State; }

// Whether a run of the program "own" writes its table over this state, as the outcome
// table says.
bool Writes(TargetState state, int own) {
  return OutcomeOf(state, CoversAll(Table(own), Table(3 - own))).Action == PatchAction::WriteTable;
}

// What must hold of any cut-short write of `torn`'s table into original: its own program
// completes it, never calls it whole or another's; the other program either writes its
// whole table over it (then nothing of the torn patch that it does not write over may
// stay: the byte at +29A) or refuses it.
void ExpectCutShortJudgedSafely(const Bytes& original, const Bytes& cut, int torn, const std::string& label) {
  const TargetState own = Seen(cut, torn);
  EXPECT_TRUE(own == TargetState::OwnPart || own == TargetState::Original) << label << " seen by its own program";
  const int other = 3 - torn;
  const TargetState theirs = Seen(cut, other);
  EXPECT_NE(theirs, TargetState::OwnWhole) << label;
  if (Writes(theirs, other)) {
    const Bytes after = Laid(cut, Table(other));
    EXPECT_EQ(after[Mark29A] == original[Mark29A] || other == 2, true)
        << label << ": KELVANO1 would leave KELVANO2's byte at +29A";
  }
}

TEST(TargetState, WholeAndOriginalSpans) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const Bytes original = Original(seed);
    for (int own : {1, 2}) {
      EXPECT_EQ(Seen(original, own), TargetState::Original);
      EXPECT_EQ(Seen(Laid(original, Table(own)), own), TargetState::OwnWhole);
      EXPECT_EQ(Seen(Laid(original, Table(3 - own)), own), TargetState::OtherWhole);
      // A file that ends inside the span: what is not there was never written.
      const Bytes shorter(original.begin(), original.begin() + 0x200);
      EXPECT_EQ(Seen(shorter, own), TargetState::Original);
      const Bytes patched = Laid(original, Table(own));
      EXPECT_EQ(Seen(Bytes(patched.begin(), patched.begin() + 0x200), own), TargetState::OwnPart);
    }
  }
}

// Both tables over each other. KELVANO2 over KELVANO1 is KELVANO2's whole patch. KELVANO1's
// bytes over KELVANO2's leave KELVANO2's 74h at +29A: a lone byte, which the rule cannot
// tell from the original's, so it reads as KELVANO1's whole patch (and KELVANO2 replaces it).
TEST(TargetState, BothTablesOverEachOther) {
  const Bytes original = Original(4);
  const Bytes twoOverOne = Laid(Laid(original, Table(1)), Table(2));
  EXPECT_EQ(Seen(twoOverOne, 2), TargetState::OwnWhole);
  EXPECT_EQ(Seen(twoOverOne, 1), TargetState::OtherWhole);
  const Bytes oneOverTwo = Laid(Laid(original, Table(2)), Table(1));
  ASSERT_EQ(oneOverTwo[Mark29A], 0x74);
  EXPECT_EQ(Seen(oneOverTwo, 1), TargetState::OwnWhole);
  EXPECT_EQ(Seen(oneOverTwo, 2), TargetState::OtherWhole);
  // With more of KELVANO2's tail beside it, the mix is named.
  Bytes mix = oneOverTwo;
  mix[0x299] = 0x02;
  EXPECT_EQ(Seen(mix, 1), TargetState::OtherPartOrMix);
  EXPECT_EQ(Seen(mix, 2), TargetState::OtherPartOrMix);
  EXPECT_TRUE(CoversAll(Table(2), Table(1)));
  EXPECT_FALSE(CoversAll(Table(1), Table(2)));
}

// The one write cut at page or sector boundaries: with the span's first byte at every
// distance from a 512-byte boundary (and so from a 4096-byte one), every subset of the
// pieces that the boundaries make, of each table.
TEST(TargetState, EveryPageAndSectorSplitOfTheWrite) {
  const Bytes original = Original(5);
  int judged = 0;
  for (const std::size_t sector : {std::size_t{512}, std::size_t{4096}}) {
    for (std::size_t anchor = sector * 8 - Past; anchor < sector * 8; ++anchor) {
      std::vector<std::size_t> cuts = {First};
      for (std::size_t at = First + 1; at < Past; ++at)
        if ((anchor + at) % sector == 0) cuts.push_back(at);
      cuts.push_back(Past);
      const std::size_t pieces = cuts.size() - 1;
      if (pieces == 1) continue;
      for (int torn : {1, 2}) {
        const Bytes whole = Laid(original, Table(torn));
        for (unsigned landed = 1; landed + 1 < (1u << pieces); ++landed) {
          Bytes cut = original;
          for (std::size_t piece = 0; piece < pieces; ++piece)
            if (landed & (1u << piece)) std::copy(whole.begin() + cuts[piece], whole.begin() + cuts[piece + 1], cut.begin() + cuts[piece]);
          ExpectCutShortJudgedSafely(original, cut, torn, "KELVANO" + std::to_string(torn) + " anchor " +
                                                              std::to_string(anchor) + " pieces " + std::to_string(landed));
          ++judged;
        }
      }
    }
  }
  EXPECT_GT(judged, 2000);
}

// The older order, one byte at a time in table order: every prefix, and every suffix.
TEST(TargetState, EveryPrefixAndSuffixOfTheByteWrites) {
  const Bytes original = Original(6);
  for (int torn : {1, 2}) {
    std::vector<std::size_t> order;
    for (const PatchRecord& record : Table(torn))
      for (std::size_t i = 0; i < record.Bytes.size(); ++i) order.push_back(static_cast<std::size_t>(record.Delta) + i);
    const Bytes whole = Laid(original, Table(torn));
    for (std::size_t count = 1; count < order.size(); ++count) {
      Bytes prefix = original, suffix = original;
      for (std::size_t i = 0; i < count; ++i) prefix[order[i]] = whole[order[i]];
      for (std::size_t i = order.size() - count; i < order.size(); ++i) suffix[order[i]] = whole[order[i]];
      const std::string label = "KELVANO" + std::to_string(torn) + " " + std::to_string(count) + " bytes";
      ExpectCutShortJudgedSafely(original, prefix, torn, label + " from the start");
      ExpectCutShortJudgedSafely(original, suffix, torn, label + " to the end");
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

// The game may hold some of the tails' bytes itself: the 74h at +29A that KELVANO1 keeps,
// 02 or 03 at +299, KELVANO2's MOV CX,[BP+6]; AND CX,3. Such an original is the original to
// both programs, and each one's whole table over it is that program's whole patch.
TEST(TargetState, AnOriginalThatHoldsTailBytesOfItsOwn) {
  struct Run {
    std::size_t at;
    Bytes bytes;
  };
  const Run kept = {0x2A3, {0x8B, 0x4E, 0x06, 0x83, 0xE1, 0x03}};
  const struct {
    const char* name;
    std::vector<Run> runs;
  } cases[] = {
      {"02 74 at +299", {{0x299, {0x02, 0x74}}}},
      {"03 74 0D at +299", {{0x299, {0x03, 0x74, 0x0D}}}},
      {"8B 4E 06 83 E1 03 at +2A3", {kept}},
      // Part of a call (two NOPs, POP AX; NOP) beside that code
      {"90 90 at +105 and that code", {{0x105, {0x90, 0x90}}, kept}},
      {"58 90 at +6A and that code", {{0x6A, {0x58, 0x90}}, kept}},
  };
  for (const auto& c : cases) {
    Bytes original = Original(8);
    for (const Run& run : c.runs) std::copy(run.bytes.begin(), run.bytes.end(), original.begin() + run.at);
    for (int own : {1, 2}) {
      EXPECT_EQ(Seen(original, own), TargetState::Original) << c.name << ", seen by KELVANO" << own;
      EXPECT_EQ(Seen(Laid(original, Table(own)), own), TargetState::OwnWhole) << c.name << ", KELVANO" << own;
      EXPECT_EQ(Seen(Laid(original, Table(3 - own)), own), TargetState::OtherWhole) << c.name << ", KELVANO" << own;
    }
  }
  // What the bytes cannot tell apart: where the game holds 02 74 at +299, KELVANO1's
  // interrupt calls alone (its write cut after them) are also KELVANO2's cut there. KELVANO1
  // refuses it, writing nothing, rather than risk the mix.
  Bytes original = Original(8);
  original[0x299] = 0x02;
  original[0x29A] = 0x74;
  Bytes callsOnly = original;
  for (const PatchRecord& record : Table(1))
    if (record.Delta < 0x299) std::copy(record.Bytes.begin(), record.Bytes.end(), callsOnly.begin() + record.Delta);
  EXPECT_EQ(Seen(callsOnly, 1), TargetState::OtherPartOrMix);
  EXPECT_EQ(Seen(callsOnly, 2), TargetState::OwnPart);
}

// Named points of the byte order, with the state each program sees.
TEST(TargetState, NamedCuts) {
  const Bytes original = Original(7);
  struct Case {
    int torn;
    std::size_t bytes;  // of the table's bytes, in order, landed
    TargetState one, two;
  } cases[] = {
      {1, 1, TargetState::Original, TargetState::Original},  // 00 at +1B alone may be the original's
      {1, 3, TargetState::Original, TargetState::Original},  // and 0E at +55, and 50 at +64
      {1, 4, TargetState::Original, TargetState::Original},  // 50 B8: part of a call, as the game may hold
      {1, 10, TargetState::OwnPart, TargetState::OwnPart},   // the first call whole, which it cannot
      {2, 19, TargetState::OwnPart, TargetState::OwnPart},   // 02 at +299 alone: KELVANO1 writes over it
      {2, 20, TargetState::OtherPartOrMix, TargetState::OwnPart},  // 02 74: KELVANO1 would leave the 74
      {2, 33, TargetState::OtherPartOrMix, TargetState::OwnPart},
      {1, 19, TargetState::OwnPart, TargetState::OwnPart},  // 03 at +299 alone
      {1, 20, TargetState::OwnPart, TargetState::OwnPart},  // 0D at +29B alone
      {1, 21, TargetState::OwnPart, TargetState::OtherPartOrMix},  // 0D 31
  };
  for (const Case& c : cases) {
    Bytes span = original;
    std::size_t left = c.bytes;
    for (const PatchRecord& record : Table(c.torn))
      for (std::size_t i = 0; i < record.Bytes.size() && left > 0; ++i, --left) span[record.Delta + i] = record.Bytes[i];
    EXPECT_EQ(Seen(span, 1), c.one) << "KELVANO" << c.torn << " " << c.bytes;
    EXPECT_EQ(Seen(span, 2), c.two) << "KELVANO" << c.torn << " " << c.bytes;
  }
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
