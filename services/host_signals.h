// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The hold on what would end the program from outside, while the patch goes in. The POSIX
// host implements it in posix/host_signals.cc, with the rest of its signal policy; the
// others beside their terminal (host_terminal.cc), whose break events it holds too.
#pragma once

namespace kelvano {

// From Hold to Release, every signal from outside that would end the program (a break
// included) waits; on Release it acts as it would have. Not nested; Release without Hold
// does nothing.
void HostHoldEndingSignals();
void HostReleaseEndingSignals();

// What a fault of the program's own (one the system raises, not one sent) calls, with
// async-signal-safe calls only, before it ends the run; nothing when null. A host whose
// faults do not reach the program ignores it.
void HostSayOnFault(void (*say)());

}  // namespace kelvano
