// The PC screen's rules on a terminal that follows its own: the cursor is tracked here,
// and each run of bytes becomes the terminal bytes that put the same picture on it.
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

// Code page 437's glyph for a byte, in UTF-8.
std::string_view Cp437Glyph(unsigned char byte);

// CR, LF (scrolling on the bottom row), BS and the bell act; every other byte is shown as
// its glyph, and a glyph in the last column moves the cursor to the next row at once.
std::string RenderRun(ScreenModel& screen, std::string_view bytes);

// The cursor after the host has blanked the screen.
void RenderClear(ScreenModel& screen);

}  // namespace kelvano
