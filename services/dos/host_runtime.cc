// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/host_runtime.h"

#include "services/dos/runtime/memory.h"
#include "services/dos/runtime/vectors.h"

namespace kelvano {

namespace {

RunEnds Ends;

// DOS saw Ctrl-C during one of its calls.
void OnControlC() { Ends.Break(); }

// Interrupt 3Fh is the overlay manager's, and this program has no overlays: 208, missing
// overlay support.
void OnOverlayCall() { Ends.Failure(208, std::source_location::current()); }

}  // namespace

// DOS cannot end a program for a write, so there is nothing to turn off here.
void HostRuntimeStart(const RunEnds& ends) {
  Ends = ends;
  dos::LibraryFailure = ends.Failure;
  dos::TakeOverVectors(ends.DivideFault, OnControlC, OnOverlayCall);
}

}  // namespace kelvano
