// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/host_runtime.h"

#include "services/host_signals.h"
#include "services/host_streams.h"

#include "services/dos/runtime/memory.h"
#include "services/dos/runtime/vectors.h"

namespace kelvano {

namespace {

RunEnds Ends;

// DOS saw Ctrl-C during one of its calls.
void OnControlC() { Ends.Break(); }

// A break before the console starts, and on a run that never starts it (the check, the
// usage): it waits until the run has said what it has to say.
volatile int RuntimeBreak;

// Interrupt 3Fh is the overlay manager's, and this program has no overlays: 208, missing
// overlay support.
void OnOverlayCall() { Ends.Failure(208, std::source_location::current()); }

}  // namespace

// DOS cannot end a program for a write, so there is nothing to turn off here.
void HostRuntimeStart(const RunEnds& ends) {
  Ends = ends;
  dos::LibraryFailure = ends.Failure;
  dos::TakeOverVectors(ends.DivideFault, OnControlC, OnOverlayCall);
  dos::CatchBreak(&RuntimeBreak);
  dos::HoldBreaks();
}

void HostHoldEndingSignals() { dos::HoldBreaks(); }

// With the console, a break that waited is its to show (BreakCheck). Without it, the
// "^C" goes to standard error, which is the screen where the answer may be in a file.
void HostReleaseEndingSignals() {
  dos::ReleaseBreaks();
  if (RuntimeBreak == 0) return;
  RuntimeBreak = 0;
  HostWriteStandardError("^C\n", 3);
  Ends.Break();
}

}  // namespace kelvano
