// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The text console: the only way the program talks to the user.
#pragma once

#include <csignal>
#include <cstdint>
#include <string_view>

namespace kelvano {

// Set by the host's break events; acted on at the next console operation.
extern volatile std::sig_atomic_t BreakPending;
// The scan code of an extended key that ReadKeyCode reported as 0.
extern std::uint8_t PendingScanCode;

// Also hands the console's part of every way out to the frame: the terminal given back as
// it was found, a break still pending honoured.
void ConsoleStart();

// None of these fails. Each write shows its text in one terminal write, then makes the
// break check.
void ClearScreen();
void WriteText(std::string_view text);
void WriteLine(std::string_view text);
void EndLine();
void WriteChar(char c);
std::uint8_t ReadKeyCode();

// A pending break shows "^C", ends the line and stops the program with status 255.
void BreakCheck();

// Between the two, a break or any other signal from outside that would end the program
// waits, and acts as it would have at the release.
void HoldEndingSignals();
void ReleaseEndingSignals();

}  // namespace kelvano
