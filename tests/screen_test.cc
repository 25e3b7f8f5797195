// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvano {
namespace {

// The cursor starts in the top left cell, and the closing true makes a full line wrap;
// StreamDoesNotWrap passes false there instead.
ScreenModel Screen(int columns, int rows) { return ScreenModel{columns, rows, 0, 0, true}; }

TEST(ScreenModel, ControlBytesMoveTheCursorAsOnThePc) {
  struct Case {
    const char* name;
    std::string_view text;
    // Where the cursor stands after the text, counted from 0.
    int column, row;
    // What RenderRun returns for the terminal, in UTF-8. It is empty where a byte has no effect,
    // as with a backspace in column 0.
    std::string_view sent;
  } cases[] = {
      {"plain text", "abc", 3, 0, "abc"},
      {"line end", "ab\r\n", 0, 1, "ab\r\n"},
      {"line feed keeps the column", "ab\n", 2, 1, "ab\n"},
      {"backspace", "ab\b", 1, 0, "ab\b"},
      {"backspace at the left edge", "\b", 0, 0, ""},
      {"bell does not move", "ab\a", 2, 0, "ab\a"},
      {"tab is a glyph", "\t", 1, 0, "\u25CB"},
      {"nul is a blank", std::string_view("\0", 1), 1, 0, " "},
      {"escape cannot drive the terminal", "\x1b[2J", 4, 0, "\u2190[2J"},
      {"high bytes as code page 437", "\x80\xB3\xFF", 3, 0, "\u00C7\u2502\u00A0"},
      {"delete", "\x7f", 1, 0, "\u2302"},
  };
  for (const Case& c : cases) {
    // A new screen for each case, so that no cursor position carries over from the case before.
    ScreenModel screen = Screen(80, 25);
    EXPECT_EQ(RenderRun(screen, c.text), c.sent) << c.name;
    EXPECT_EQ(screen.Column, c.column) << c.name;
    EXPECT_EQ(screen.Row, c.row) << c.name;
  }
}

// The wrap comes with the tenth character, not with an eleventh, and RenderRun adds the CR LF for
// it itself.
TEST(ScreenModel, FullLineWrapsAtOnceAndLeavesAnEmptyLine) {
  ScreenModel screen = Screen(10, 25);
  const std::string out = RenderRun(screen, "0123456789");
  EXPECT_EQ(out, "0123456789\r\n");
  EXPECT_EQ(screen.Column, 0);
  EXPECT_EQ(screen.Row, 1);
  RenderRun(screen, "\r\n");
  EXPECT_EQ(screen.Row, 2);  // the line end after a full line makes an empty row
}

TEST(ScreenModel, BottomRowScrollsInsteadOfMovingDown) {
  ScreenModel screen = Screen(10, 3);
  // Four line ends on three rows: the first two bring the cursor to row 2, the other two leave it
  // there.
  RenderRun(screen, "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(screen.Row, 2);
  RenderRun(screen, "0123456789x");  // a wrap on the bottom row scrolls too
  EXPECT_EQ(screen.Row, 2);
  // The ten digits fill the row and the wrap puts the cursor back in column 0, so the x leaves it
  // in column 1.
  EXPECT_EQ(screen.Column, 1);
}

TEST(ScreenModel, ClearHomesTheCursor) {
  ScreenModel screen = Screen(80, 25);
  RenderRun(screen, "abc\r\nde");
  RenderClear(screen);
  EXPECT_EQ(screen.Column, 0);
  EXPECT_EQ(screen.Row, 0);
}

TEST(ScreenModel, StreamDoesNotWrap) {
  // Twelve characters pass the tenth column, yet no line end is put in among them.
  ScreenModel stream{10, 25, 0, 0, false};
  EXPECT_EQ(RenderRun(stream, "0123456789ab\r\n"), "0123456789ab\r\n");
}

// A screen of cells that takes the PC's characters as they are, as the DOS host's does.
struct CellScreen {
  // One string per row; a dot marks a cell that nothing was written to.
  std::vector<std::string> Rows;
  int Bells = 0;
  CellScreen(int columns, int rows) : Rows(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '.')) {}
  void Glyph(unsigned char byte, int row, int column) {
    // at() throws on a cell outside the grid, so a wrong position fails the test instead of
    // writing past a row.
    Rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = static_cast<char>(byte);
  }
  void Control(unsigned char byte) { Bells += byte == 0x07; }
  // Nothing to do, since each glyph comes with its own row and column.
  void Wrap() {}
  // The new row takes its width from the row that is first after the erase, so the grid needs at
  // least two rows.
  void Scroll() {
    Rows.erase(Rows.begin());
    Rows.push_back(std::string(Rows.front().size(), '.'));
  }
};

TEST(ScreenModel, CellScreenGetsEachCharacterInItsCell) {
  // For example, "ab\ncd" puts c and d in columns 2 and 3 of row 1; d fills that row, so the
  // cursor ends in column 0 of row 2.
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<std::string> rows;
    int column, row, bells;
  } cases[] = {
      {"high bytes and controls glyphs stay the PC's", "\xB3\x01\x1B\xFF", {"\xB3\x01\x1B\xFF", "....", "...."}, 0, 1, 0},
      {"a full line wraps at once", "abcd", {"abcd", "....", "...."}, 0, 1, 0},
      {"backspace overwrites, not at the left edge", "\bab\bc", {"ac..", "....", "...."}, 2, 0, 0},
      {"line feed keeps the column", "ab\ncd", {"ab..", "..cd", "...."}, 0, 2, 0},
      {"the bell takes no cell", "a\ab", {"ab..", "....", "...."}, 2, 0, 1},
      {"a line end on the bottom row scrolls", "a\r\nb\r\nc\r\nd", {"b...", "c...", "d..."}, 1, 2, 0},
      {"a wrap on the bottom row scrolls", "1\r\n2\r\n3456x", {"2...", "3456", "x..."}, 1, 2, 0},
  };
  for (const Case& c : cases) {
    ScreenModel screen = Screen(4, 3);
    CellScreen cells(4, 3);
    ShowRun(screen, c.text, cells);
    EXPECT_EQ(cells.Rows, c.rows) << c.name;
    EXPECT_EQ(screen.Column, c.column) << c.name;
    EXPECT_EQ(screen.Row, c.row) << c.name;
    EXPECT_EQ(cells.Bells, c.bells) << c.name;
  }
}

TEST(ScreenModel, EveryByteBecomesValidUtf8) {
  // The counter is an int, as an unsigned char would go from 255 back to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    // Stops the test here on an empty glyph, because the next line reads its first byte.
    ASSERT_FALSE(glyph.empty()) << byte;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    // The lead byte gives the length of a UTF-8 character: 0xC3 means two bytes, 0xE2 three. The
    // size must match it, so a glyph is a single character.
    const std::size_t expected = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_EQ(glyph.size(), expected) << byte;
    // Printable ASCII stands for itself. 0x7F is left out, since it is shown as a glyph of its
    // own.
    if (byte >= 0x20 && byte < 0x7F) EXPECT_EQ(glyph, std::string(1, static_cast<char>(byte)));
    else EXPECT_GE(lead, 0x20) << "a control byte would reach the terminal: " << byte;
  }
}

}  // namespace
}  // namespace kelvano
