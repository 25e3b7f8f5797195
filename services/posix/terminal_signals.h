// The seam between the POSIX terminal (host_terminal.cc) and the signal policy
// (host_signals.cc): the terminal waits with the break signals let in and asks whether one
// that ends the run came; a stop from outside gives the terminal back and takes it again.
#pragma once

#include <csignal>

#include "services/posix/signal_set.h"

namespace kelvano::posix {

// Installs the handlers of every signal that would end the program, the break signals
// setting *breakFlag. Once, before the terminal is taken.
void InstallSignalHandlers(volatile std::sig_atomic_t* breakFlag);

// Blocks the break signals; the mask as it was, to wait with (pselect) and to put back
// with RestoreSignalMask. Both keep what the C library hides (signals 32 and 33) as it was.
SignalSet BlockBreakSignals();
void RestoreSignalMask(const SignalSet& mask);

// A signal that ends the run has come: acted on, or held while the patch goes in.
bool EndingSignalCame();
// Between HostHoldEndingSignals and HostReleaseEndingSignals.
bool EndingSignalsHeld();

// The terminal's single-key mode once more, after a stop from outside. Async-signal-safe.
void ResumeKeyMode();

}  // namespace kelvano::posix
