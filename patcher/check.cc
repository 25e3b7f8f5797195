#include "patcher/check.h"

#include "patcher/locator.h"
#include "patcher/patch_table.h"

namespace kelvano {

TargetState CheckTarget(std::string_view name) {
  // A table that would end past 2 GiB is no game's: the patch refuses it.
  if (!LocateStickRoutines(name, ScanFor::Check) || !EndsWithinOffsets(AnchorOffset(), BuildPatchTable))
    return TargetState::Unknown;
  return StateOf({ScannedSpan, static_cast<std::size_t>(ScannedSpanCount)}, BuildPatchTable, OtherPatchTable);
}

std::string CheckLine(TargetState state, std::string_view program) {
  const std::string own(program);
  const std::string other = "KELVANO" + std::to_string(OtherVariant);
  const bool replaces = CoversAll(BuildPatchTable, OtherPatchTable);
  switch (state) {
    case TargetState::Original: return "RB.EXE is the original version: " + own + " can patch it";
    case TargetState::OwnWhole: return "RB.EXE holds " + own + "'s whole patch: nothing is left to do";
    case TargetState::OwnPart: return "RB.EXE holds part of " + own + "'s patch: run " + own + " again to complete it";
    case TargetState::OtherWhole:
      return "RB.EXE holds " + other + "'s whole patch: " +
             (replaces ? own + " can patch it in its place" : "restore your backup to use " + own);
    case TargetState::OtherPartOrMix:
      return "RB.EXE holds part of " + other + "'s patch: " +
             (replaces ? own + " can patch it whole" : "restore your backup or run " + other);
    case TargetState::Unknown: break;
  }
  return "RB.EXE is not a version these programs know: nothing can be patched";
}

}  // namespace kelvano
