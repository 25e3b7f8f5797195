// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The interrupt vectors that the program takes over, and what its handlers report.
#pragma once

#include <cstdint>

namespace kelvano::dos {

struct Vector {
  std::uint16_t Offset, Segment;
};
// Interrupt vector number as DOS has it now (35h).
Vector GetVector(std::uint8_t number);

// Saves the 19 vectors that the program may change (00h, 02h, 1Bh, 21h, 23h, 24h, 34h to
// 3Fh, 75h), then takes over 00h (divide fault: onDivideFault, which must not return), 23h
// (Ctrl-C seen by DOS: onControlC), 24h (a device failure fails the call at once) and 3Fh
// (overlay call: onOverlayCall). The handlers run with the segment registers set to the
// program's.
void TakeOverVectors(void (*onDivideFault)(), void (*onControlC)(), void (*onOverlayCall)());

// Ctrl-Break from the keyboard (1Bh) sets *flag to 1 and returns at once.
void CatchBreak(volatile int* flag);

// From Hold to Release, Ctrl-Break and a Ctrl-C that DOS sees are only remembered; on
// Release either sets the break flag. Not nested; Release without Hold does nothing.
void HoldBreaks();
void ReleaseBreaks();

// Puts back every vector saved by TakeOverVectors; does nothing before it or a second time.
// First it runs the step given to OnLeaving, and leaves no Ctrl-Break that the program
// caught pending for DOS (the BIOS break flag, the keyboard buffer).
void RestoreVectors();
void OnLeaving(void (*step)());

// Takes the keys of a break (0000, Ctrl-C) out of the BIOS keyboard buffer and leaves every
// other key there, in its order, for the shell.
void ForgetBreakKeys();

// 150 plus DOS's critical-error code when a device failed during the last DOS call, else
// 0; reading it clears it.
std::uint16_t TakeCriticalError();

}  // namespace kelvano::dos
