// The check that writes nothing: what RB.EXE holds, in one line and an exit status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/target_state.h"

namespace kelvano {

// One status per state, in the order of TargetState, apart from every status a failure or
// a signal gives on any host (DOS's own error numbers stay below 100, a POSIX shell's
// signal statuses begin at 129).
inline constexpr std::uint8_t CheckStatusOf(TargetState state) { return static_cast<std::uint8_t>(120 + static_cast<int>(state)); }

// Scans the named file, opened to read only, and shows nothing; a failed operation stops
// the program as a patch's scan would.
Recognition CheckTarget(std::string_view name);

// "RB.EXE is the original version: KELVANO1 can patch it": the state and what to do next.
std::string CheckLine(const Recognition& found);

// The text with each "#" naming this program's digit and each "%" that of the first of
// the other rows, as in "KELVANO%".
std::string WithProgramNames(std::string_view text, RowSet others);

}  // namespace kelvano
