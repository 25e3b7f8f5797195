// The check that writes nothing: what RB.EXE holds, in one line and an exit status.
#pragma once

#include <string>
#include <string_view>

#include "patcher/target_state.h"

namespace kelvano {

// Scans the named file, opened to read only, and shows nothing; a failed operation stops
// the program as a patch's scan would.
Recognition CheckTarget(std::string_view name);

// The check's line for the state, from the outcome table: what RB.EXE holds and what to do next.
std::string CheckLine(const Recognition& found);

}  // namespace kelvano
