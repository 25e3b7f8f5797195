// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "patcher/check.h"

#include <algorithm>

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

NamedLine CheckLine(const Recognition& found, bool writable) {
  const Outcome& outcome = OutcomeOf(found, BuildPatchTable);
  NamedLine line = WithProgramNames(outcome.Check, BuildRowIndex, found.Others);
  if (!writable && outcome.Action == PatchAction::WriteTable) {
    // What it holds stays; what to do waits for the file to be writable.
    std::size_t next = 0;
    while (line.Text[next] != ':') ++next;
    const NamedLine then = WithProgramNames(CanPatchOnceWritable, BuildRowIndex, found.Others, next + 2);
    std::copy_n(then.Text + next + 2, then.Size - next - 2, line.Text + next + 2);
    line.Size = then.Size;
  }
  line.Text[line.Size++] = '\n';  // every check line leaves room for it (outcome.h)
  return line;
}

}  // namespace kelvano
