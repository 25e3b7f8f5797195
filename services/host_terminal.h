// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What the console needs of the host's terminal. Each host implements it in its own
// folder, beside the others: posix/, win32/ and dos/host_terminal.cc.
#pragma once

#include <csignal>
#include <cstddef>

#include "services/keys.h"

namespace kelvano {

// Sets *breakFlag on the host's break events, then takes the terminal into unechoed
// single-key mode; the cursor is taken to stand in the top left corner, or on DOS where
// the BIOS has it. Returns false when there is no terminal: then keys come from standard
// input and text goes to standard output as a plain stream.
bool HostTerminalStart(volatile std::sig_atomic_t* breakFlag);

// Gives the terminal back its mode as found; safe in a signal handler and when never started.
void HostTerminalRestore();

// Shows the PC's characters, code page 437 with CR, LF, BS and the bell acting, by the PC
// screen's rules (services/screen.h), in one terminal write.
void HostTerminalWrite(const char* bytes, std::size_t length);

// The cursor's column, 0 at the start of a line; always 0 on a plain stream.
int HostTerminalColumn();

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

}  // namespace kelvano
