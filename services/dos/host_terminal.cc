// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The console's host calls on the PC: the text screen through the BIOS and the display's
// memory, keys through the BIOS keyboard service, Ctrl-Break through interrupt 1Bh. The
// console's characters are the PC's own and go to the screen as they are.

#include "services/host_terminal.h"

#include <cstdint>
#include <string_view>

#include "services/dos/runtime/interrupts.h"
#include "services/dos/runtime/vectors.h"
#include "services/host_signals.h"
#include "services/host_streams.h"
#include "services/screen.h"

namespace kelvano {

namespace {

using dos::Interrupt;
using dos::Registers;
using dos::Word;

ScreenModel Screen;

// Where the text goes: the display page on show, which the user reads, in the attribute
// found there.
struct Display {
  std::uint8_t Attribute = 0x07;
  std::uint16_t Segment = 0xB800;
  std::uint8_t Page = 0;
  std::uint16_t PageStart = 0;  // its first cell in the display's memory, in bytes
};
Display Pc;

void PlaceCursor() {
  Interrupt<0x10>({.ax = 0x0200, .bx = Word(Pc.Page, 0),
                   .dx = Word(static_cast<std::uint8_t>(Screen.Row), static_cast<std::uint8_t>(Screen.Column))});
}

// Scroll up (06h) by lines, 0 blanking the whole screen, in the text attribute. It acts on
// the page on show.
void ScrollUp(std::uint8_t lines) {
  Interrupt<0x10>({.ax = Word(0x06, lines), .bx = Word(Pc.Attribute, 0), .cx = 0,
                   .dx = Word(static_cast<std::uint8_t>(Screen.Rows - 1), static_cast<std::uint8_t>(Screen.Columns - 1))});
}

// The screen's steps as the PC makes them: a glyph into its cell, the bell through the
// teletype service; the cursor is placed once the run is shown.
struct TextCells {
  void Glyph(unsigned char character, int row, int column) {
    const std::uint8_t cell[2] = {character, Pc.Attribute};
    const auto offset = static_cast<std::uint16_t>(Pc.PageStart + (row * Screen.Columns + column) * 2);
    dos::CopyToFar(cell, Pc.Segment, offset, 2);
  }
  void Control(unsigned char byte) {
    if (byte == 0x07) Interrupt<0x10>({.ax = 0x0E07, .bx = Word(Pc.Page, 0)});  // teletype: the speaker
  }
  void Wrap() {}
  void Scroll() { ScrollUp(1); }
};

// Keyboard status (01h): ZF clear when a key is there.
bool KeyWaiting() {
  bool waiting;
  std::uint16_t ax = 0x0100;
  asm volatile("int $0x16\n\tsetnz %0" : "=qm"(waiting), "+a"(ax) : : "cc");
  return waiting;
}

volatile std::sig_atomic_t* BreakFlag;

// The mode the player had, where the run set another.
struct FoundMode {
  std::uint8_t Mode = 3;
  bool Switched = false;
};
FoundMode PlayersMode;

void ShowAgainAtSpaces(const char* text, std::size_t length);

}  // namespace

bool HostTerminalStart(volatile std::sig_atomic_t* breakFlag) {
  BreakFlag = breakFlag;
  Registers mode = Interrupt<0x10>({.ax = 0x0F00});
  const std::uint8_t videoMode = mode.ax & 0xFF;
  // The screens are laid out for 80 columns: 40-column text (modes 0 and 1) gives way to
  // the same text at 80 (2 and 3), and a graphics mode to 80-column colour text, until
  // the run ends (HostTerminalRestore).
  const std::uint8_t wanted = videoMode <= 1 ? videoMode + 2 : videoMode != 7 && videoMode > 3 ? 3 : videoMode;
  if (wanted != videoMode) {
    Interrupt<0x10>({.ax = Word(0x00, wanted)});
    mode = Interrupt<0x10>({.ax = 0x0F00});
    PlayersMode = {videoMode, true};
  }
  Pc.Segment = (mode.ax & 0xFF) == 7 ? 0xB000 : 0xB800;
  Pc.Page = static_cast<std::uint8_t>(mode.bx >> 8);
  dos::CopyFromFar(0x40, 0x4E, &Pc.PageStart, sizeof Pc.PageStart);  // as the BIOS keeps it
  Screen = ScreenModel{};
  Screen.Columns = mode.ax >> 8;
  const std::uint8_t lastRow = Interrupt<0x10>({.ax = 0x1130, .bx = 0}).dx & 0xFF;  // 0: no report
  Screen.Rows = lastRow == 0 ? 25 : lastRow + 1;
  const Registers cursor = Interrupt<0x10>({.ax = 0x0300, .bx = Word(Pc.Page, 0)});
  Screen.Row = cursor.dx >> 8;
  Screen.Column = cursor.dx & 0xFF;
  Pc.Attribute = (Interrupt<0x10>({.ax = 0x0800, .bx = Word(Pc.Page, 0)}).ax >> 8) & 0x7F;
  dos::CatchBreak(breakFlag);
  dos::ReleaseBreaks();  // the hold from the start: the console answers breaks now
  return true;
}

// The player's video mode set again, which blanks the screen; so the run's rows, from the
// top to the cursor, are shown again in that mode, broken at spaces for its width. The
// vectors the run took over go back in _Exit, the last step of every way out, so that a
// break or a device error while the last lines go out is still answered by the program
// and not by DOS.
void HostTerminalRestore() {
  if (!PlayersMode.Switched) return;
  PlayersMode.Switched = false;
  constexpr int Columns = 80;  // of the mode the run switched to, 2 or 3
  char rows[25 * Columns];     // on the stack: the segment has no room to keep it
  const int count = Screen.Row + (Screen.Column > 0 ? 1 : 0);
  for (int row = 0; row < count; ++row) {
    std::uint8_t cells[Columns * 2];
    dos::CopyFromFar(Pc.Segment, static_cast<std::uint16_t>(Pc.PageStart + row * Columns * 2), cells, sizeof cells);
    for (int column = 0; column < Columns; ++column) rows[row * Columns + column] = static_cast<char>(cells[2 * column]);
  }
  Interrupt<0x10>({.ax = Word(0x00, PlayersMode.Mode)});
  for (int row = 0; row < count; ++row) {
    const char* text = rows + row * Columns;
    std::size_t length = Columns;
    while (length > 0 && text[length - 1] == ' ') --length;
    ShowAgainAtSpaces(text, length);
    if (row + 1 < count || Screen.Column == 0) ShowAgainAtSpaces("\r\n", 2);
  }
}

void HostTerminalWrite(const char* bytes, std::size_t length) {
  TextCells cells;
  ShowRun(Screen, std::string_view(bytes, length), cells);
  PlaceCursor();
}

int HostTerminalColumn() { return Screen.Column; }

bool HostTerminalClear() {
  ScrollUp(0);
  RenderClear(Screen);
  PlaceCursor();
  return true;
}

// INT 16h gives the character in AL and the scan code in AH; AL is 0 for a key without a
// character, and that is the PC's extended key as it stands.
int HostTerminalReadKey(KeyPress& key) {
  while (!KeyWaiting())
    if (BreakFlag != nullptr && *BreakFlag) return KeyInterrupted;
  const std::uint16_t code = Interrupt<0x16>({.ax = 0x0000}).ax;
  const auto character = static_cast<std::uint8_t>(code & 0xFF);
  key = {character, character == 0 ? static_cast<std::uint8_t>(code >> 8) : std::uint8_t{0}};
  return KeyRead;
}

// Keys typed ahead stay for the shell, as DOS programs leave them; only a break's go.
void HostTerminalDiscardInput() { dos::ForgetBreakKeys(); }

namespace {

// Direct console output (06h), a character at a time: it goes where standard output is
// redirected, and it does not look for Ctrl-C.
void PutStandardOutput(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    dos::Dos({.ax = 0x0600, .dx = static_cast<std::uint8_t>(bytes[i])});
}

void PutStandardError(const char* bytes, std::size_t length) {
  dos::Dos({.ax = 0x4000, .bx = 2, .cx = static_cast<std::uint16_t>(length), .dx = dos::Offset(bytes)});
}

// DOS's console takes a line feed as one row down in the same column, so every LF without
// a CR before it gets one. afterCr carries the last byte over, as a line may come in pieces.
void PutLines(const char* bytes, std::size_t length, bool& afterCr, void (*put)(const char*, std::size_t)) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\n' && !(i > start ? bytes[i - 1] == '\r' : afterCr)) {
      put(bytes + start, i - start);
      put("\r", 1);
      start = i;
    }
  }
  put(bytes + start, length - start);
  if (length > 0) afterCr = bytes[length - 1] == '\r';
}

// What goes to the screen breaks at a space where a word would reach the screen's last
// column, which the PC's screen would split wherever the row ends (and a full row, its
// cursor already on the next, would get a blank row from the line end). Into a file or any
// other device it goes as it is: a line for whoever reads it later.
struct Channel {
  void (*Put)(const char*, std::size_t);
  std::uint16_t Handle = 0;  // the DOS handle it writes to; 0: the BIOS, always the screen
  bool AfterCr = false;
  bool Known = false, OnScreen = false;
  char Word[80] = {};
  std::size_t Length = 0;
  std::size_t Spaces = 0;  // before the word, not yet written
};

void PutTeletype(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    Interrupt<0x10>({.ax = Word(0x0E, static_cast<std::uint8_t>(bytes[i])), .bx = 0x0007});
}

Channel Output{PutStandardOutput, 1}, Error{PutStandardError, 2}, Bios{PutTeletype, 0};

bool IsScreen(std::uint16_t handle) {
  if (handle == 0) return true;
  // IOCTL device information (4400h): bit 7 a device, bit 1 the console's output.
  const Registers info = dos::Dos({.ax = 0x4400, .bx = handle});
  return !info.carry && (info.dx & 0x82) == 0x82;
}

// Where the screen's cursor stands now and how wide the screen is, as DOS's console
// leaves them.
struct Cursor {
  int Column, Columns;
};
Cursor ScreenCursor() {
  const Registers mode = Interrupt<0x10>({.ax = 0x0F00});
  const Registers cursor = Interrupt<0x10>({.ax = 0x0300, .bx = static_cast<std::uint16_t>(mode.bx & 0xFF00)});
  return {cursor.dx & 0xFF, mode.ax >> 8};
}

// The word waiting, with its spaces before it, or on a row of its own where it would
// reach the last column; a word no row holds goes where it stands.
void PutWord(Channel& to) {
  if (to.Length == 0) return;
  const Cursor at = ScreenCursor();
  if (at.Column > 0 && at.Column + to.Spaces + to.Length >= static_cast<std::size_t>(at.Columns)) {
    to.Put("\r\n", 2);
  } else {
    for (; to.Spaces > 0; --to.Spaces) to.Put(" ", 1);
  }
  to.Put(to.Word, to.Length);
  to.Length = to.Spaces = 0;
  to.AfterCr = false;
}

void PutWords(Channel& to, const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char c = bytes[i];
    if (c == ' ') {
      PutWord(to);
      ++to.Spaces;
    } else if (c == '\r' || c == '\n') {
      PutWord(to);
      to.Spaces = 0;  // at the line's end they would only push the cursor on
      PutLines(&c, 1, to.AfterCr, to.Put);
    } else {
      if (to.Length == sizeof to.Word) PutWord(to);
      to.Word[to.Length++] = c;
    }
  }
}

void Write(Channel& to, const char* bytes, std::size_t length) {
  if (!to.Known) {
    to.OnScreen = IsScreen(to.Handle);
    to.Known = true;
  }
  if (to.OnScreen) PutWords(to, bytes, length);
  else PutLines(bytes, length, to.AfterCr, to.Put);
}

void ShowAgainAtSpaces(const char* text, std::size_t length) {
  Write(Bios, text, length);
  PutWord(Bios);
}

}  // namespace

// 06h has no failure to report, so a full disk behind a redirection goes unnoticed here.
// Its texts are whole lines, so nothing waits for a space past the call.
bool HostWriteStandardOutput(const char* bytes, std::size_t length) {
  Write(Output, bytes, length);
  PutWord(Output);
  return true;
}

void HostWriteStandardError(const char* bytes, std::size_t length) { Write(Error, bytes, length); }

// A real-mode fault ends nothing that could say so.
void HostSayOnFault(void (*)()) {}

}  // namespace kelvano
