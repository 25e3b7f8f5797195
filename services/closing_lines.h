// The catalogue of the lines a run ends with, as the screen shows them (without their
// indent); the documents list the same, and a test holds them to this list.
#pragma once

#include <string_view>

namespace kelvano {

inline constexpr std::string_view PatchedLine = "RB.EXE Has Been Patched";
inline constexpr std::string_view AlreadyPatchedLine = "RB.EXE Already Held This Patch - Nothing Written";
inline constexpr std::string_view CompletedLine = "RB.EXE Held Part Of This Patch - Now Patched Whole";
// A call that both tables write alike, and nothing that tells whose patch it was.
inline constexpr std::string_view BegunCompletedLine = "RB.EXE Held A Patch Either Program Began - Now Patched Whole";
inline constexpr std::string_view OtherPatchLine = "RB.EXE Already Holds The Other Patch - Restore The Original First";
// "KELVANO%" names the other program: only a program whose table covers the other's
// replaces it, and only one whose table does not refuses part of it.
inline constexpr std::string_view ReplacedOtherLine = "RB.EXE Held KELVANO%'s Patch - Now Patched With This One";
inline constexpr std::string_view ReplacedOtherPartLine =
    "RB.EXE Held Part Of KELVANO%'s Patch - Now Patched With This One";
inline constexpr std::string_view OtherPartLine =
    "RB.EXE Holds Part Of KELVANO%'s Patch - Restore Your Backup Or Run KELVANO%";
// Bytes that the other program's patch may have put in, which this table would leave.
inline constexpr std::string_view MaybeOtherPartLine =
    "RB.EXE May Hold Part Of KELVANO%'s Patch - Restore A Backup Or Run KELVANO%";
inline constexpr std::string_view UnrecognisedLine = "Unrecognized Program Version - RB.EXE Could Not Be Patched";
inline constexpr std::string_view NotFoundLine = "Can't Find RB.EXE";
inline constexpr std::string_view CompleteLine = "Patch Complete";
inline constexpr std::string_view CancelledLine = "Patch Cancelled";

// Every one of them: a line added above belongs here too, or the documents' check
// cannot see it.
inline constexpr std::string_view ClosingLines[] = {
    PatchedLine,      AlreadyPatchedLine, CompletedLine, BegunCompletedLine, OtherPatchLine,
    UnrecognisedLine, NotFoundLine,       CompleteLine,  CancelledLine};
// Those that name the other program: a replacement by a table that covers the other's, or
// a refusal by one that does not.
inline constexpr std::string_view ReplacingLines[] = {ReplacedOtherLine, ReplacedOtherPartLine};
inline constexpr std::string_view RefusingLines[] = {OtherPartLine, MaybeOtherPartLine};

}  // namespace kelvano
