#include "patcher/check.h"

#include "patcher/locator.h"
#include "patcher/outcome.h"
#include "patcher/patch_table.h"
#include "services/files.h"
#include "services/runtime.h"
#include "services/stop_words.h"

namespace kelvano {

namespace {

// Opened as the patch opens it, and closed at once: nothing is written, no time moves.
bool MayWrite(std::string_view name) {
  RecordFile probe{};
  FileBind(probe, name);
  FileOpen(probe, 1);
  const bool opened = PendingError == 0;
  PendingError = 0;
  PendingCause = RunCause::None;
  if (opened) {
    FileClose(probe);
    PendingError = 0;
  }
  return opened;
}

}  // namespace

CheckFound CheckTarget(std::string_view name) {
  if (!LocateStickRoutines(name, ScanFor::Check)) return {{TargetState::Unknown, 0}, false};
  // The patch stops on it so, before it writes a byte: the check says the same.
  if (!EndsWithinOffsets(AnchorOffset(), BuildPatchTable)) FailureStopSaying(RunError::ArithmeticOverflow, PastTwoGiB);
  const Recognition found = Recognise({ScannedSpan, static_cast<std::size_t>(ScannedSpanCount)}, BuildRowIndex);
  const bool writes = OutcomeOf(found, BuildPatchTable).Action == PatchAction::WriteTable;
  return {found, !writes || MayWrite(name)};
}

std::string CheckLine(const Recognition& found, bool writable) {
  const Outcome& outcome = OutcomeOf(found, BuildPatchTable);
  std::string line(std::string_view(WithProgramNames(outcome.Check, BuildRowIndex, found.Others)));
  // What it holds stays; what to do waits for the file to be writable.
  if (!writable && outcome.Action == PatchAction::WriteTable)
    line.replace(line.find(": ") + 2, std::string::npos,
                 std::string_view(WithProgramNames(CanPatchOnceWritable, BuildRowIndex, found.Others)));
  return line;
}

}  // namespace kelvano
