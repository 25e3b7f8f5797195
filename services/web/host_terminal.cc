// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The console's host calls in the page: the screen is 80 by 25 cells of the PC's characters,
// kept here and shown by the page as text; keys come from the page's keyboard events and
// its Y and N buttons; the break from Ctrl+Pause/Break or the page's Break button. The
// process's standard output and error stand on the same screen, as a terminal shows them.

#include "services/host_terminal.h"

#include <emscripten/emscripten.h>

#include <array>
#include <string>
#include <string_view>

#include "services/host_signals.h"
#include "services/host_streams.h"
#include "services/screen.h"
#include "services/web/page.h"

namespace kelvano {

namespace {

ScreenModel Screen;
std::array<std::array<unsigned char, 80>, 25> Cells;
std::string EndedLines;  // since the page was last shown the screen

std::string_view RowText(int row) {
  static std::string text;
  text.clear();
  for (const unsigned char cell : Cells[row]) text += Cp437Glyph(cell);
  return text;
}

void EndRow(int row) {
  std::string_view text = RowText(row);
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  if (text.empty()) return;
  EndedLines += text;
  EndedLines += '\n';
}

// The screen's steps into the cells, as the DOS host puts them into the PC's own.
struct TextCells {
  void Glyph(unsigned char character, int row, int column) { Cells[row][column] = character; }
  void Control(unsigned char byte) {
    if (byte == 0x07) PageBell();
    if (byte == 0x0A) EndRow(Screen.Row);
  }
  void Wrap() { EndRow(Screen.Row); }
  void Scroll() {
    for (int row = 1; row < Screen.Rows; ++row) Cells[row - 1] = Cells[row];
    Cells[Screen.Rows - 1].fill(' ');
  }
};

// How long the core may run between two looks of the page at its own events: a frame.
constexpr double YieldEveryMs = 16;
double LastYield = 0;
bool Held = false;

void ShowOnPage() {
  std::string rows;
  for (int row = 0; row < Screen.Rows; ++row) {
    rows += RowText(row);
    rows += '\n';
  }
  PageShowScreen(rows.data(), rows.size(), Screen.Row, Screen.Column, EndedLines.data(), EndedLines.size());
  EndedLines.clear();
  // The page draws only when the core gives it the thread: the dots of a long scan grow,
  // and a break asked for meanwhile is seen at the next check. Not while the patch goes in.
  if (Held) return;
  const double now = emscripten_get_now();
  if (now - LastYield < YieldEveryMs) return;
  PageYield();
  LastYield = emscripten_get_now();
}

void ShowBytes(std::string_view bytes) {
  TextCells cells;
  ShowRun(Screen, bytes, cells);
}

// A terminal's own way with a stream: a line feed starts the next line, and a glyph in the
// last column leaves the cursor there until the next glyph wraps. That is how the Linux
// programs' failure line and words stand on their terminal.
bool PendingWrap = false;

void ShowStream(std::string_view bytes) {
  for (const char c : bytes) {
    if (c == '\n') {
      PendingWrap = false;
      ShowBytes("\r\n");
    } else if (c == '\r') {
      PendingWrap = false;
      ShowBytes("\r");
    } else if (PendingWrap) {
      PendingWrap = false;
      ShowBytes("\r\n");
      ShowBytes(std::string_view(&c, 1));
    } else if (Screen.Column == Screen.Columns - 1) {
      Cells[Screen.Row][Screen.Column] = static_cast<unsigned char>(c);
      PendingWrap = true;
    } else {
      ShowBytes(std::string_view(&c, 1));
    }
  }
  ShowOnPage();
}

}  // namespace

bool HostTerminalStart(volatile std::sig_atomic_t* breakFlag) {
  PageSetBreakFlag(breakFlag);
  return true;
}

// The page keeps no mode to give back; what was written is handed back on every way out,
// as the other hosts leave it on the disk.
void HostTerminalRestore() { HandBackWrittenFile(); }

void HostTerminalWrite(const char* bytes, std::size_t length) {
  PendingWrap = false;
  ShowBytes(std::string_view(bytes, length));
  ShowOnPage();
}

int HostTerminalColumn() { return Screen.Column; }

bool HostTerminalClear() {
  for (auto& row : Cells) row.fill(' ');
  RenderClear(Screen);
  PendingWrap = false;
  ShowOnPage();
  return true;
}

// The page packs the PC's key as its character code and, for a key without one, the scan
// code above it.
int HostTerminalReadKey(KeyPress& key) {
  const int got = PageReadKey();
  if (got == PageBreak) return KeyInterrupted;
  key = {static_cast<std::uint8_t>(got & 0xFF), static_cast<std::uint8_t>((got >> 8) & 0xFF)};
  LastYield = emscripten_get_now();
  return KeyRead;
}

void HostTerminalDiscardInput() { PageDiscardKeys(); }

// The process's own output, for the check line and the failure line, and its errors: on
// the page's screen, and to the page as text.
bool HostWriteStandardOutput(const char* bytes, std::size_t length) {
  PageOutput(1, bytes, length);
  ShowStream(std::string_view(bytes, length));
  return true;
}

void HostWriteStandardError(const char* bytes, std::size_t length) {
  PageOutput(2, bytes, length);
  ShowStream(std::string_view(bytes, length));
}

// The page runs none of its own code while the core does not give it the thread, so
// holding the break means giving it none until the release.
void HostHoldEndingSignals() { Held = true; }
void HostReleaseEndingSignals() { Held = false; }
// A trap of the WebAssembly ends the run in the page's own hands, which says what it can.
void HostSayOnFault(void (*)()) {}

}  // namespace kelvano
