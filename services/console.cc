#include "services/console.h"

#include <string>

#include "services/host_signals.h"
#include "services/host_terminal.h"
#include "services/keys.h"
#include "services/runtime.h"

namespace kelvano {

volatile std::sig_atomic_t BreakPending = 0;
std::uint8_t PendingScanCode = 0;

namespace {

bool OnScreen = false;  // false: a plain stream
constexpr std::string_view LineEnd = "\r\n";
// On a plain stream, where no columns are counted: text stands after the last line end.
bool StreamLineOpen = false;

void Show(std::string_view bytes) {
  HostTerminalWrite(bytes.data(), bytes.size());
  if (!bytes.empty()) StreamLineOpen = bytes.back() != '\n';
}

void ShowAndCheck(std::string_view bytes) {
  Show(bytes);
  BreakCheck();
}

std::uint8_t WaitForKey() {
  for (;;) {
    KeyPress key{};
    const int status = HostTerminalReadKey(key);
    if (status == KeyRead) {
      if (key.Code == 0) PendingScanCode = key.ScanCode;
      return key.Code;
    }
    if (status == KeyInputEnded) return EndOfInputKey;
    BreakCheck();  // interrupted: a break stops here, anything else waits on
  }
}

// Gives the terminal back as it was found.
void ConsoleStop() {
  // Keys typed past the answer would otherwise reach the shell as a command.
  HostTerminalDiscardInput();
  HostTerminalRestore();
}

// Ends the line the cursor stands in, if anything stands in it; no break check.
void EndOpenLine() {
  if (OnScreen ? HostTerminalColumn() != 0 : StreamLineOpen) Show(LineEnd);
}

// The console's part of every way out.
void EndLineAndGiveBack() {
  EndOpenLine();
  ConsoleStop();
}

void CheckBreakAndGiveBack() {
  BreakCheck();
  ConsoleStop();
}

}  // namespace

void ConsoleStart() {
  BreakPending = 0;
  StreamLineOpen = false;
  PendingScanCode = 0;
  OnScreen = HostTerminalStart(&BreakPending);
  SetExitProcedure({.BeforeFailureLine = EndLineAndGiveBack, .Last = CheckBreakAndGiveBack});
}

void ClearScreen() {
  if (!OnScreen || HostTerminalClear()) return;
  Show("\r\n");  // a terminal that cannot clear gets a blank line instead
}

void WriteText(std::string_view text) { ShowAndCheck(text.substr(0, MaxText)); }

void WriteLine(std::string_view text) {
  std::string line(text.substr(0, MaxText));
  line += LineEnd;
  ShowAndCheck(line);
}

void EndLine() { ShowAndCheck(LineEnd); }

void WriteChar(char c) { ShowAndCheck(std::string_view(&c, 1)); }

std::uint8_t ReadKeyCode() {
  std::uint8_t code;
  if (PendingScanCode != 0) {
    code = PendingScanCode;
    PendingScanCode = 0;
  } else {
    code = WaitForKey();
  }
  BreakCheck();
  return code;
}

void BreakCheck() {
  if (!BreakPending) return;
  BreakPending = 0;
  HostTerminalDiscardInput();
  Show("^C\r\n");
  StopProgram(BreakExitStatus);
}

void HoldEndingSignals() { HostHoldEndingSignals(); }

void ReleaseEndingSignals() { HostReleaseEndingSignals(); }

}  // namespace kelvano
