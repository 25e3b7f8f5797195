// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What the program's frame needs of the host at start. Each host implements it in its own
// folder, beside the others: posix/, win32/ and dos/host_runtime.cc.
#pragma once

#include <cstdint>
#include <source_location>

namespace kelvano {

// How the frame ends the run for what a host meets by itself. None of them returns; a host
// keeps those it can meet.
struct RunEnds {
  // An integer division by zero: async-signal-safe calls only.
  void (*DivideFault)();
  // A break that the system itself saw during one of its calls (DOS's Ctrl-C).
  void (*Break)();
  // A failure of the host or of its library: no memory left, a call it does not serve.
  void (*Failure)(std::uint16_t number, const std::source_location& where);
};

// From here on the host ends the run through ends; and a write that the host would answer
// by ending the process (past a file-size limit, into a closed pipe) fails and reports
// instead.
void HostRuntimeStart(const RunEnds& ends);

}  // namespace kelvano
