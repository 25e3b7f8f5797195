#include "patcher/check.h"

#include "patcher/locator.h"
#include "patcher/patch_table.h"

namespace kelvano {

Recognition CheckTarget(std::string_view name) {
  // A table that would end past 2 GiB is no game's: the patch refuses it.
  if (!LocateStickRoutines(name, ScanFor::Check) || !EndsWithinOffsets(AnchorOffset(), BuildPatchTable))
    return {TargetState::Unknown, 0};
  return Recognise({ScannedSpan, static_cast<std::size_t>(ScannedSpanCount)}, BuildRowIndex);
}

std::string WithProgramNames(std::string_view text, RowSet others) {
  const std::size_t other = FirstRowOf(others);
  std::string named(text);
  for (char& c : named) {
    if (c == '#') c = static_cast<char>('0' + BuildRow.Digit);
    if (c == '%' && other < std::size(Variants)) c = static_cast<char>('0' + Variants[other].Digit);
  }
  return named;
}

std::string CheckLine(const Recognition& found) {
  const TargetState state = found.State;
  const bool replaces = CoversAll(BuildPatchTable, found.Others);
  std::string_view line = "RB.EXE is not a version these programs know: nothing can be patched";
  switch (state) {
    case TargetState::Original: line = "RB.EXE is the original version: KELVANO# can patch it"; break;
    case TargetState::OwnWhole: line = "RB.EXE holds KELVANO#'s whole patch: nothing is left to do"; break;
    case TargetState::OwnPart: line = "RB.EXE holds part of KELVANO#'s patch: run KELVANO# again to complete it"; break;
    case TargetState::OtherWhole:
      line = replaces ? "RB.EXE holds KELVANO%'s whole patch: KELVANO# can patch it in its place"
                      : "RB.EXE holds KELVANO%'s whole patch: restore your backup to use KELVANO#";
      break;
    case TargetState::OtherPartOrMix:
      line = replaces ? "RB.EXE holds part of KELVANO%'s patch: KELVANO# can patch it whole"
                      : "RB.EXE holds part of KELVANO%'s patch: restore your backup or run KELVANO%";
      break;
    case TargetState::Unknown: break;
  }
  return WithProgramNames(line, found.Others);
}

}  // namespace kelvano
