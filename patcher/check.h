// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The check that writes nothing: what RB.EXE holds, in one line and an exit status.
#pragma once

#include <string_view>

#include "patcher/outcome.h"
#include "patcher/target_state.h"

namespace kelvano {

// What the check found, and whether this program could open the file to write it, as a
// patch opens it.
struct CheckFound {
  Recognition Found;
  bool Writable;
};

// Scans the named file, opened to read only, and shows nothing; a failed operation stops
// the program as a patch's scan would, and a table that would end past 2 GiB as the patch
// stops on it.
CheckFound CheckTarget(std::string_view name);

// "RB.EXE shows no patch: KELVANO1 can patch it" and its line end: the state and what to
// do next; for a file that this program would write but may not open to write, what to do
// once it may.
NamedLine CheckLine(const Recognition& found, bool writable = true);

}  // namespace kelvano
