// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What another host shows where the Linux programs show their words: the same screen, with
// that host's line on standard error in place of the Linux one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "services/runtime.h"

namespace kelvano::test {

// "KELVANO1: RB.EXE: access denied (error 5): ..." as the programs of host say it, for the
// cause that the host told apart, without the line end; asItWas: after a write put back.
std::string HostStopReport(Host host, int variant, int number, RunCause cause = RunCause::None,
                           bool asItWas = false);

// The usage text of the variant as the programs of host print it (the variant's name and
// its stick and button put into variant 1's).
std::string HostUsage(Host host, int variant);

// The rows a line takes on a screen of columns, each trimmed as a screen shows it.
std::vector<std::string> Wrapped(const std::string& line, int columns = 80);
// The same as the DOS programs write their words: broken at the space before a word that
// would reach the last column, that space left out.
std::vector<std::string> WrappedAtSpaces(const std::string& line, int columns = 80);
// A line of host's programs on standard error, as its screen shows it.
std::vector<std::string> WrappedBy(Host host, const std::string& line, int columns = 80);

// Where rows (trimmed, as a screen shows them) hold from as the Linux programs' screen
// wraps it, the rows of to as host's screen shows it instead; the cursor moves with the
// rows below. False when from is not there.
bool SwapWrappedLine(std::vector<std::string>& rows, std::pair<int, int>& cursor, const std::string& from,
                     const std::string& to, Host host, int columns = 80);

}  // namespace kelvano::test
