// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The POSIX host's answer to a fault signal that another process sent, shared by the
// runtime's divide-fault handler and the terminal's signal handlers.
#pragma once

namespace kelvano::posix {

// From a signal handler: held while the patch goes in, to act at the release; otherwise
// the terminal is given back and the signal ends the process. Safe when the terminal was
// never started.
void AnswerSentFaultSignal(int signal);

}  // namespace kelvano::posix
