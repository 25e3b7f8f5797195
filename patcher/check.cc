#include "patcher/check.h"

#include "patcher/locator.h"
#include "patcher/outcome.h"
#include "patcher/patch_table.h"

namespace kelvano {

Recognition CheckTarget(std::string_view name) {
  // A table that would end past 2 GiB is no game's: the patch refuses it.
  if (!LocateStickRoutines(name, ScanFor::Check) || !EndsWithinOffsets(AnchorOffset(), BuildPatchTable))
    return {TargetState::Unknown, 0};
  return Recognise({ScannedSpan, static_cast<std::size_t>(ScannedSpanCount)}, BuildRowIndex);
}

std::string CheckLine(const Recognition& found) {
  return std::string(std::string_view(WithProgramNames(OutcomeOf(found, BuildPatchTable).Check, BuildRowIndex, found.Others)));
}

}  // namespace kelvano
