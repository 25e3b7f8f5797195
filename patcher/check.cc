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

}  // namespace

CheckFound CheckTarget(std::string_view name) {
  if (!LocateStickRoutines(name, ScanFor::Check)) return {TargetState::Unknown, false};
  // The patch stops on it so, before it writes a byte: the check says the same.
  if (!EndsWithinOffsets(AnchorOffset(), BuildPatchTable)) FailureStopSaying(RunError::ArithmeticOverflow, PastTwoGiB);
  const TargetState state = StateOf({ScannedSpan, static_cast<std::size_t>(ScannedSpanCount)}, BuildRow, OtherRow);
  return {state, !WritesOver(state) || MayWrite(name)};
}

bool WritesOver(TargetState state) {
  switch (state) {
    case TargetState::Original:
    case TargetState::OwnPart:
    case TargetState::Begun: return true;
    case TargetState::OtherWhole:
    case TargetState::OtherPartOrMix: return CoversAll(BuildPatchTable, OtherRow.Table);
    case TargetState::OwnWhole:
    case TargetState::Unknown:
    case TargetState::MaybeOtherPart: break;
  }
  return false;
}

std::string WithProgramNames(std::string_view text) {
  std::string named(text);
  for (char& c : named) {
    if (c == '#') c = static_cast<char>('0' + BuildRow.Digit);
    if (c == '%') c = static_cast<char>('0' + OtherRow.Digit);
  }
  return named;
}

namespace {

// What the file holds, and what to do about it.
struct CheckWords {
  std::string_view Holds, Next;
};

CheckWords WordsOf(TargetState state) {
  const bool replaces = CoversAll(BuildPatchTable, OtherRow.Table);
  switch (state) {
    case TargetState::Original: return {"RB.EXE shows no patch", "KELVANO# can patch it"};
    case TargetState::OwnWhole: return {"RB.EXE holds KELVANO#'s whole patch", "nothing is left to do"};
    case TargetState::OwnPart: return {"RB.EXE holds part of KELVANO#'s patch", "run KELVANO# again to complete it"};
    case TargetState::OtherWhole:
      return {"RB.EXE holds KELVANO%'s whole patch",
              replaces ? "KELVANO# can patch it in its place" : "restore your backup to use KELVANO#"};
    case TargetState::OtherPartOrMix:
      return {"RB.EXE holds part of KELVANO%'s patch",
              replaces ? "KELVANO# can patch it whole" : "restore your backup or run KELVANO%"};
    case TargetState::Begun: return {"RB.EXE holds a patch either program began", "KELVANO# can complete it"};
    case TargetState::MaybeOtherPart:
      return {"RB.EXE may hold part of KELVANO%'s patch", "restore your backup or run KELVANO%"};
    case TargetState::Unknown: break;
  }
  return {"RB.EXE is not a version these programs know", "nothing can be patched"};
}

}  // namespace

std::string CheckLine(TargetState state, bool writable) {
  const CheckWords words = WordsOf(state);
  const std::string_view next = writable || !WritesOver(state) ? words.Next : "KELVANO# can patch it once writable";
  return WithProgramNames(std::string(words.Holds) + ": " + std::string(next));
}

}  // namespace kelvano
