#include "services/host_runtime.h"

#include "services/dos/runtime/vectors.h"
#include "services/runtime.h"

namespace kelvano {

namespace {

// DOS saw Ctrl-C during one of its calls.
void OnControlC() { StopProgram(BreakExitStatus); }

// Interrupt 3Fh is the overlay manager's, and this program has no overlays.
void OnOverlayCall() { FailureStop(208); }

}  // namespace

// DOS cannot end a program for a write, so there is nothing to turn off here.
void HostRuntimeStart(void (*onDivideFault)()) {
  dos::TakeOverVectors(onDivideFault, OnControlC, OnOverlayCall);
}

}  // namespace kelvano
