// What the console needs of the host's terminal. The POSIX host is posix/host_terminal.cc;
// another host goes beside it and implements the same calls.
#pragma once

#include <csignal>
#include <cstddef>

#include "services/keys.h"

namespace kelvano {

struct TerminalSize {
  int Columns;
  int Rows;
};

// Sets *breakFlag on the host's break events, then takes the terminal into unechoed
// single-key mode. Returns false when there is no terminal: then keys come from standard
// input and text goes to standard output as a plain stream.
bool HostTerminalStart(volatile std::sig_atomic_t* breakFlag);

// Gives the terminal back its mode as found; safe in a signal handler and when never started.
void HostTerminalRestore();

TerminalSize HostTerminalSize();

// Sends the bytes of one console operation: UTF-8 text with CR, LF, BS and BEL.
void HostTerminalWrite(const char* bytes, std::size_t length);

// Blanks the screen and puts the cursor in the top left corner; false when the terminal
// cannot (a dumb one), and nothing was sent.
bool HostTerminalClear();

inline constexpr int KeyRead = 0;
inline constexpr int KeyTimedOut = -1;     // nothing within the wait
inline constexpr int KeyInputEnded = -2;   // end of input or a read error
inline constexpr int KeyInterrupted = -3;  // a break event came during the wait
// Waits for the next key as the PC keyboard gives it. Returns KeyRead with the key, or
// KeyInputEnded or KeyInterrupted.
int HostTerminalReadKey(KeyPress& key);

void HostTerminalDiscardInput();

// The process's own standard output, past the console (the failure line). Async-signal-safe.
void HostWriteStandardOutput(const char* bytes, std::size_t length);
// The process's own standard error: what a failure means, refused arguments.
// Async-signal-safe.
void HostWriteStandardError(const char* bytes, std::size_t length);

// From Hold to Release, every signal from outside that would end the program (a break
// included) waits; on Release it acts as it would have. Not nested; Release without Hold
// does nothing.
void HostHoldEndingSignals();
void HostReleaseEndingSignals();

}  // namespace kelvano
