#include "patcher/check.h"

#include "patcher/locator.h"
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

// What the file holds, then after ": " what to do about it.
std::string_view LineOf(const Recognition& found) {
  const bool replaces = CoversAll(BuildPatchTable, found.Others);
  switch (found.State) {
    case TargetState::Original: return "RB.EXE shows no patch: KELVANO# can patch it";
    case TargetState::OwnWhole: return "RB.EXE holds KELVANO#'s whole patch: nothing is left to do";
    case TargetState::OwnPart: return "RB.EXE holds part of KELVANO#'s patch: run KELVANO# again to complete it";
    case TargetState::OtherWhole:
      return replaces ? "RB.EXE holds KELVANO%'s whole patch: KELVANO# can patch it in its place"
                      : "RB.EXE holds KELVANO%'s whole patch: restore your backup to use KELVANO#";
    case TargetState::OtherPartOrMix:
      return replaces ? "RB.EXE holds part of KELVANO%'s patch: KELVANO# can patch it whole"
                      : "RB.EXE holds part of KELVANO%'s patch: restore your backup or run KELVANO%";
    case TargetState::Begun: return "RB.EXE holds a patch either program began: KELVANO# can complete it";
    case TargetState::MaybeOtherPart: return "RB.EXE may hold part of KELVANO%'s patch: restore your backup or run KELVANO%";
    case TargetState::Unknown: break;
  }
  return "RB.EXE is not a version these programs know: nothing can be patched";
}

}  // namespace

CheckFound CheckTarget(std::string_view name) {
  if (!LocateStickRoutines(name, ScanFor::Check)) return {{TargetState::Unknown, 0}, false};
  // The patch stops on it so, before it writes a byte: the check says the same.
  if (!EndsWithinOffsets(AnchorOffset(), BuildPatchTable)) FailureStopSaying(RunError::ArithmeticOverflow, PastTwoGiB);
  const Recognition found = Recognise({ScannedSpan, static_cast<std::size_t>(ScannedSpanCount)}, BuildRowIndex);
  return {found, !WritesOver(found) || MayWrite(name)};
}

bool WritesOver(const Recognition& found) {
  return found.State != TargetState::OwnWhole && found.State != TargetState::Unknown &&
         CoversAll(BuildPatchTable, found.Others);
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

std::string CheckLine(const Recognition& found, bool writable) {
  std::string line(LineOf(found));
  if (!writable && WritesOver(found)) line.replace(line.find(": ") + 2, std::string::npos, "KELVANO# can patch it once writable");
  return WithProgramNames(line, found.Others);
}

}  // namespace kelvano
