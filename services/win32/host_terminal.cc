// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The Win32 host's terminal: the console's own input records and output, the PC's screen
// rendered for it; standard output and error, and the hold on the console's break events.

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "services/host_signals.h"
#include "services/host_streams.h"
#include "services/host_terminal.h"
#include "services/screen.h"
#include "services/win32/win32_console.h"

namespace kelvano {

namespace win32 {

KeyPress PcKeyOf(const KEY_EVENT_RECORD& event) {
  const DWORD state = event.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool altGr = (state & RIGHT_ALT_PRESSED) != 0 && (state & LEFT_CTRL_PRESSED) != 0;
  const auto scan = static_cast<std::uint8_t>(event.wVirtualScanCode);
  const wchar_t c = event.uChar.UnicodeChar;
  if (c == 0 || (alt && !altGr)) return {0, scan};
  char pc = '?';
  WideCharToMultiByte(437, 0, &c, 1, &pc, 1, nullptr, nullptr);
  return {static_cast<std::uint8_t>(pc), 0};
}

}  // namespace win32

namespace {

HANDLE Input = INVALID_HANDLE_VALUE;
HANDLE Output = INVALID_HANDLE_VALUE;
bool ModeSaved = false;
ScreenModel Screen;
DWORD FoundInputMode = 0;
DWORD FoundOutputMode = 0;
volatile std::sig_atomic_t* BreakFlag = nullptr;
HANDLE BreakEvent = nullptr;  // wakes the key wait; the flag says what happened
KeyPress RepeatedKey{};
int RepeatsLeft = 0;  // a key held down arrives once with a count

// While the patch goes in, a break waits here and acts when it is let go.
volatile LONG Holding = 0;
volatile LONG BreakHeld = 0;

void RaiseBreak() {
  if (BreakFlag != nullptr) *BreakFlag = 1;
  if (BreakEvent != nullptr) SetEvent(BreakEvent);
}

// Either this or the release raises it, whichever comes second.
void SignalBreak() {
  BreakHeld = 1;
  if (!Holding && InterlockedExchange(&BreakHeld, 0) != 0) RaiseBreak();
}

// Runs on a thread of its own, so it only raises the flag. CTRL_C_EVENT is not a break:
// with processed input off Ctrl-C is the key 03h.
BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return TRUE;
    case CTRL_BREAK_EVENT:
      SignalBreak();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process once this returns; wait for the main flow to stop
      // with 255 instead, after the patch and its words if they are under way. The
      // system's own timeout bounds the wait.
      SignalBreak();
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

HANDLE OpenConsole(const char* name) {
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

bool IsModifierAlone(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
    default:
      return false;
  }
}

int ReadStreamKey(KeyPress& key) {
  unsigned char byte = 0;
  DWORD got = 0;
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) || got != 1) return KeyInputEnded;
  key = {byte, 0};
  return KeyRead;
}

// False when not all of it went out; the console itself ignores that.
bool WriteAll(HANDLE handle, const char* bytes, std::size_t length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0) return false;
    bytes += written;
    length -= written;
  }
  return true;
}

// Takes the console into single-key mode; false when there is none.
bool TakeConsole(volatile std::sig_atomic_t* breakFlag) {
  BreakFlag = breakFlag;
  BreakEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  // The console itself, whatever the standard handles were redirected to.
  Input = OpenConsole("CONIN$");
  Output = OpenConsole("CONOUT$");
  if (Input == INVALID_HANDLE_VALUE || Output == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(Input, &FoundInputMode) || !GetConsoleMode(Output, &FoundOutputMode))
    return false;
  ModeSaved = true;
  SetConsoleMode(Input, FoundInputMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                             ENABLE_ECHO_INPUT));
  // CR, LF, BS and BEL act; the core wraps at the line end as the PC does.
  SetConsoleMode(Output, (FoundOutputMode | ENABLE_PROCESSED_OUTPUT) & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
  return true;
}

// The window's size; a console that reports none is taken as the PC's 80 by 25.
void MeasureScreen() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Output, &info)) return;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  Screen.Columns = std::clamp(columns, 1, 255);
  Screen.Rows = std::clamp(rows, 1, 255);
}

}  // namespace

bool HostTerminalStart(volatile std::sig_atomic_t* breakFlag) {
  Screen = ScreenModel{};
  Screen.IsScreen = ModeSaved || TakeConsole(breakFlag);
  if (Screen.IsScreen) MeasureScreen();
  return Screen.IsScreen;
}

void HostTerminalRestore() {
  if (!ModeSaved) return;
  SetConsoleMode(Input, FoundInputMode);
  SetConsoleMode(Output, FoundOutputMode);
}

// The glyphs go to the console as UTF-16, whatever its code page.
void HostTerminalWrite(const char* bytes, std::size_t length) {
  const std::string out = RenderRun(Screen, std::string_view(bytes, length));
  if (!ModeSaved) {
    WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), out.size());
    return;
  }
  const int size = static_cast<int>(out.size());
  std::wstring text(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, out.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, out.data(), size, text.data(), static_cast<int>(text.size()));
  const wchar_t* next = text.data();
  DWORD left = static_cast<DWORD>(text.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(Output, next, left, &written, nullptr) || written == 0) return;
    next += written;
    left -= written;
  }
}

int HostTerminalColumn() { return Screen.Column; }

// The console clears with its own calls, whatever TERM says.
bool HostTerminalClear() {
  RenderClear(Screen);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Output, &info)) return true;  // the console reports no errors
  const COORD home = {0, 0};
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  FillConsoleOutputCharacterW(Output, L' ', cells, home, &done);
  FillConsoleOutputAttribute(Output, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(Output, home);
  return true;
}

int HostTerminalReadKey(KeyPress& key) {
  if (!ModeSaved) return ReadStreamKey(key);
  for (;;) {
    if (BreakFlag != nullptr && *BreakFlag) return KeyInterrupted;
    if (RepeatsLeft > 0) {
      --RepeatsLeft;
      key = RepeatedKey;
      return KeyRead;
    }
    const HANDLE waits[] = {BreakEvent, Input};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0) {
      ResetEvent(BreakEvent);
      continue;
    }
    if (woke != WAIT_OBJECT_0 + 1) return KeyInputEnded;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(Input, &record, 1, &got)) return KeyInputEnded;
    if (got == 0 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    // Ctrl-Break comes through the control handler, not as a key.
    if (!event.bKeyDown || IsModifierAlone(event.wVirtualKeyCode) || event.wVirtualKeyCode == VK_CANCEL) continue;
    RepeatedKey = win32::PcKeyOf(event);
    RepeatsLeft = std::max<int>(event.wRepeatCount, 1);
  }
}

void HostTerminalDiscardInput() {
  RepeatsLeft = 0;
  if (ModeSaved) FlushConsoleInputBuffer(Input);
}

// Windows text ends its lines in CR LF, in a file that standard output or error was sent
// to as on the console: a bare LF becomes CR LF. In pieces, with no heap, as the divide
// fault's handler writes through here too.
bool WriteLines(HANDLE handle, const char* bytes, std::size_t length) {
  const char* const end = bytes + length;
  bool afterCr = false;
  for (const char* from = bytes; from < end;) {
    const char* lf = std::find(from, end, '\n');
    if (lf > from) afterCr = lf[-1] == '\r';
    if (!WriteAll(handle, from, static_cast<std::size_t>(lf - from))) return false;
    if (lf == end) break;
    if (!WriteAll(handle, afterCr ? "\n" : "\r\n", afterCr ? 1 : 2)) return false;
    afterCr = false;
    from = lf + 1;
  }
  return true;
}

bool HostWriteStandardOutput(const char* bytes, std::size_t length) {
  return WriteLines(GetStdHandle(STD_OUTPUT_HANDLE), bytes, length);
}

void HostWriteStandardError(const char* bytes, std::size_t length) {
  WriteLines(GetStdHandle(STD_ERROR_HANDLE), bytes, length);
}

void HostHoldEndingSignals() { Holding = 1; }

void HostReleaseEndingSignals() {
  Holding = 0;
  if (InterlockedExchange(&BreakHeld, 0) != 0) RaiseBreak();
}

// Windows ends a faulting program with its own report; nothing here hooks that.
void HostSayOnFault(void (*)()) {}

}  // namespace kelvano
