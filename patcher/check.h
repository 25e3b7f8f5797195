// The check that writes nothing: what RB.EXE holds, in one line and an exit status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/target_state.h"

namespace kelvano {

// One status per state, apart from every status a failure or a signal gives on any host
// (DOS's own error numbers stay below 100, a POSIX shell's signal statuses begin at 129)
// and from those a shell gives a program it cannot start (126, 127).
inline constexpr std::uint8_t CheckStatusOf(TargetState state) {
  switch (state) {
    case TargetState::Begun: return 118;
    case TargetState::MaybeOtherPart: return 119;
    default: return static_cast<std::uint8_t>(120 + static_cast<int>(state));
  }
}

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

// Whether a run of this program writes its table over a target so found.
bool WritesOver(const Recognition& found);

// "RB.EXE shows no patch: KELVANO1 can patch it": the state and what to do next; for a
// file that this program would write but may not, what to do once it may.
std::string CheckLine(const Recognition& found, bool writable = true);

// The text with each "#" naming this program's digit and each "%" that of the first of
// the other rows, as in "KELVANO%".
std::string WithProgramNames(std::string_view text, RowSet others);

}  // namespace kelvano
