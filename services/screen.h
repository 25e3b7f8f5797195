// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The PC screen's rules for a run of its characters (code page 437), and their rendering
// for a terminal that follows rules of its own. The cursor is tracked here, once, for
// every host: the terminal hosts render through RenderRun, the DOS host puts the same
// characters on the PC's own screen through ShowRun.
#pragma once

#include <string>
#include <string_view>

namespace kelvano {

struct ScreenModel {
  int Columns = 80;
  int Rows = 25;
  int Column = 0;
  int Row = 0;
  bool IsScreen = true;  // false: a plain stream, no wrapping of our own and no escapes
};

// CR, LF, BS and the bell act; every other byte is a glyph at the cursor, and a glyph in
// the last column moves the cursor to the next row at once. A line feed on the bottom row
// keeps the cursor there: the screen scrolls. As the cursor in screen moves, display is
// told each step:
//   Glyph(byte, row, column)  a glyph, in the cell where the cursor stood
//   Control(byte)             CR, LF, the bell, and a BS that moved the cursor
//   Wrap()                    after a glyph in the last column, before its line feed
//   Scroll()                  a line feed on the bottom row
template <typename Display>
void ShowRun(ScreenModel& screen, std::string_view bytes, Display& display) {
  const auto lineFeed = [&] {
    if (screen.Row + 1 < screen.Rows) ++screen.Row;
    else display.Scroll();
  };
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x07:
        display.Control(byte);
        break;
      case 0x08:
        if (screen.Column == 0) break;
        --screen.Column;
        display.Control(byte);
        break;
      case 0x0A:
        display.Control(byte);
        lineFeed();
        break;
      case 0x0D:
        screen.Column = 0;
        display.Control(byte);
        break;
      default:
        display.Glyph(byte, screen.Row, screen.Column);
        if (!screen.IsScreen || ++screen.Column < screen.Columns) break;
        screen.Column = 0;
        display.Wrap();
        lineFeed();
    }
  }
}

// Code page 437's glyph for a byte, in UTF-8.
std::string_view Cp437Glyph(unsigned char byte);

// The terminal bytes that put the run on a terminal as on the PC: glyphs in UTF-8, the
// control bytes as they are, and a CR LF after a glyph in the last column, as the
// terminal would hold that wrap until the next glyph and the PC takes it at once.
std::string RenderRun(ScreenModel& screen, std::string_view bytes);

// The cursor after the host has blanked the screen.
inline void RenderClear(ScreenModel& screen) {
  screen.Column = 0;
  screen.Row = 0;
}

}  // namespace kelvano
