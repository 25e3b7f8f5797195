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

}  // namespace kelvano
