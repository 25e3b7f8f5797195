// The catalogue of the lines a run ends with, as the screen shows them (without their
// indent); the documents list the same, and a test holds them to this list.
#pragma once

#include <string_view>

namespace kelvano {

inline constexpr std::string_view PatchedLine = "RB.EXE Has Been Patched";
inline constexpr std::string_view OtherPatchLine = "RB.EXE Already Holds The Other Patch - Restore The Original First";
inline constexpr std::string_view UnrecognisedLine = "Unrecognized Program Version - RB.EXE Could Not Be Patched";
inline constexpr std::string_view NotFoundLine = "Can't Find RB.EXE";
inline constexpr std::string_view CompleteLine = "Patch Complete";
inline constexpr std::string_view CancelledLine = "Patch Cancelled";

// Every one of them: a line added above belongs here too, or the documents' check
// cannot see it.
inline constexpr std::string_view ClosingLines[] = {PatchedLine,  OtherPatchLine, UnrecognisedLine,
                                                    NotFoundLine, CompleteLine,   CancelledLine};

}  // namespace kelvano
