// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// SCRDUMP FILE: writes the text screen as it stands (the page on show) to FILE, 25 lines of
// 80 or 40 bytes, as wide as the mode (the code page 437 characters, with CR LF after
// each), then a line "cursor ROW COLUMN" (0-based), then "mode MM COLUMNS" as the BIOS data
// area holds them (40:49, in hex, and 40:4A). In a graphics mode the 25 lines are blank.
// Ends with status 1 when the file fails.

#include <cstdint>

#include "tests/dos/dos_tool.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int LineBytes = Columns + 2;

char Dump[Rows * LineBytes + 32];

}  // namespace

int main() {
  using namespace kelvano::dos;
  const Registers mode = Interrupt<0x10>({.ax = 0x0F00});
  const std::uint8_t videoMode = mode.ax & 0xFF;
  const bool text = videoMode <= 3 || videoMode == 7;
  const int columns = (mode.ax >> 8) == 40 ? 40 : Columns;
  const std::uint16_t segment = videoMode == 7 ? 0xB000 : 0xB800;
  std::uint16_t pageStart;  // of the page on show, in bytes, as the BIOS keeps it
  CopyFromFar(0x40, 0x4E, &pageStart, sizeof pageStart);

  static std::uint8_t cells[Columns * 2];
  char* out = Dump;
  for (int row = 0; row < Rows; ++row) {
    CopyFromFar(segment, static_cast<std::uint16_t>(pageStart + row * columns * 2), cells, sizeof cells);
    for (int column = 0; column < columns; ++column) *out++ = text ? static_cast<char>(cells[2 * column]) : ' ';
    *out++ = '\r';
    *out++ = '\n';
  }
  const std::uint16_t page = mode.bx & 0xFF00;
  const Registers cursor = Interrupt<0x10>({.ax = 0x0300, .bx = page});
  for (const char c : std::string_view("cursor ")) *out++ = c;
  out += FormatNumber(out, cursor.dx >> 8);
  *out++ = ' ';
  out += FormatNumber(out, cursor.dx & 0xFF);
  *out++ = '\r';
  *out++ = '\n';
  std::uint8_t biosMode[3];  // the mode, then the columns as a word
  CopyFromFar(0x40, 0x49, biosMode, sizeof biosMode);
  for (const char c : std::string_view("mode ")) *out++ = c;
  constexpr char Hex[] = "0123456789ABCDEF";
  *out++ = Hex[biosMode[0] >> 4];
  *out++ = Hex[biosMode[0] & 15];
  *out++ = ' ';
  out += FormatNumber(out, biosMode[1]);
  *out++ = '\r';
  *out++ = '\n';

  std::string_view name = CommandTail();
  WriteWholeFile(NextWord(name), Dump, static_cast<std::uint16_t>(out - Dump));
  return 0;
}
