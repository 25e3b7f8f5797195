// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What becomes of RB.EXE, decided in one place: for each state of a target (and, where the
// patch there is another program's, whether this program's table covers it), what the
// patch does, the line it says, how the run closes, and the check's line and status. The
// writer carries the action out; the check, the dialogue, the usage, the documents' check
// and the tests read this table. No file, no console, no globals.
#pragma once

#include <cstdint>
#include <string_view>

#include "patcher/target_state.h"

namespace kelvano {

enum class PatchAction : std::uint8_t {
  WriteTable,    // the whole table, in one write
  WriteNothing,  // the file stays as it is, and that is no refusal
  Refuse,        // the file stays as it is, for the user to restore or run another program
};

// For which of this program's tables a row holds: one that writes every byte of the rows
// whose patch is there (CoversAll), one that does not, or either.
enum class WhenCovering : std::uint8_t { Either, Covers, DoesNot };

struct Outcome {
  TargetState State;
  WhenCovering When;
  PatchAction Action;
  bool Complete;           // "Patch Complete" closes the run, else "Patch Cancelled"
  std::string_view Said;   // the patch's last line, without its indent
  std::string_view Check;  // the check's line
};

// In the words, "KELVANO#" names this program and "KELVANO%" the other one whose patch is
// there (WithProgramNames).
inline constexpr Outcome Outcomes[] = {
    {TargetState::Begun, WhenCovering::Either, PatchAction::WriteTable, true,
     "RB.EXE Held A Patch Either Program Began - Now Patched Whole",
     "RB.EXE holds a patch either program began: KELVANO# can complete it"},
    {TargetState::MaybeOtherPart, WhenCovering::DoesNot, PatchAction::Refuse, false,
     "RB.EXE May Hold Part Of KELVANO%'s Patch - Restore A Backup Or Run KELVANO%",
     "RB.EXE may hold part of KELVANO%'s patch: restore your backup or run KELVANO%"},
    // Never met: a table that covers the others' leaves none of their bytes. It would be
    // a patch begun like any other.
    {TargetState::MaybeOtherPart, WhenCovering::Covers, PatchAction::WriteTable, true,
     "RB.EXE Held A Patch Either Program Began - Now Patched Whole",
     "RB.EXE holds a patch either program began: KELVANO# can complete it"},
    {TargetState::Original, WhenCovering::Either, PatchAction::WriteTable, true, "RB.EXE Has Been Patched",
     "RB.EXE shows no patch: KELVANO# can patch it"},
    {TargetState::OwnWhole, WhenCovering::Either, PatchAction::WriteNothing, true,
     "RB.EXE Already Held This Patch - Nothing Written",
     "RB.EXE holds KELVANO#'s whole patch: nothing is left to do"},
    {TargetState::OwnPart, WhenCovering::Either, PatchAction::WriteTable, true,
     "RB.EXE Held Part Of This Patch - Now Patched Whole",
     "RB.EXE holds part of KELVANO#'s patch: run KELVANO# again to complete it"},
    {TargetState::OtherWhole, WhenCovering::Covers, PatchAction::WriteTable, true,
     "RB.EXE Held KELVANO%'s Patch - Now Patched With This One",
     "RB.EXE holds KELVANO%'s whole patch: KELVANO# can patch it in its place"},
    {TargetState::OtherWhole, WhenCovering::DoesNot, PatchAction::Refuse, false,
     "RB.EXE Already Holds The Other Patch - Restore The Original First",
     "RB.EXE holds KELVANO%'s whole patch: restore your backup to use KELVANO#"},
    {TargetState::OtherPartOrMix, WhenCovering::Covers, PatchAction::WriteTable, true,
     "RB.EXE Held Part Of KELVANO%'s Patch - Now Patched With This One",
     "RB.EXE holds part of KELVANO%'s patch: KELVANO# can patch it whole"},
    {TargetState::OtherPartOrMix, WhenCovering::DoesNot, PatchAction::Refuse, false,
     "RB.EXE Holds Part Of KELVANO%'s Patch - Restore Your Backup Or Run KELVANO%",
     "RB.EXE holds part of KELVANO%'s patch: restore your backup or run KELVANO%"},
    {TargetState::Unknown, WhenCovering::Either, PatchAction::WriteNothing, false,
     "Unrecognized Program Version - RB.EXE Could Not Be Patched",
     "RB.EXE is not a version these programs know: nothing can be patched"},
};

// The check's words after "RB.EXE ...: " where the table would be written but the file
// may not be opened to write.
inline constexpr std::string_view CanPatchOnceWritable = "KELVANO# can patch it once writable";

constexpr bool HoldsFor(const Outcome& outcome, TargetState state, bool covers) {
  return outcome.State == state &&
         (outcome.When == WhenCovering::Either || (outcome.When == WhenCovering::Covers) == covers);
}

constexpr const Outcome& OutcomeOf(TargetState state, bool covers) {
  for (const Outcome& outcome : Outcomes)
    if (HoldsFor(outcome, state, covers)) return outcome;
  return Outcomes[std::size(Outcomes) - 1];  // never: the assertion below
}

// Exactly one row for every state, with either kind of table.
consteval bool EveryStateHasOneOutcome() {
  for (const TargetState state : TargetStates)
    for (const bool covers : {false, true}) {
      int rows = 0;
      for (const Outcome& outcome : Outcomes) rows += HoldsFor(outcome, state, covers) ? 1 : 0;
      if (rows != 1) return false;
    }
  return true;
}
static_assert(EveryStateHasOneOutcome(), "a state without its outcome, or with two");

// The check's status for each state: in the order of TargetState, apart from every status
// a failure or a signal gives on any host (DOS's own error numbers stay below 100, a POSIX
// shell's signal statuses begin at 129) and from those a shell gives a program it cannot
// start (126, 127).
inline constexpr std::uint8_t FirstCheckStatus = 118;
constexpr std::uint8_t CheckStatusOf(TargetState state) {
  return static_cast<std::uint8_t>(FirstCheckStatus + static_cast<int>(state));
}

// What the state is called in the usage's list of the check's statuses.
constexpr std::string_view UsageNameOf(TargetState state) {
  switch (state) {
    case TargetState::Begun: return "a patch begun";
    case TargetState::MaybeOtherPart: return "maybe part of the other's";
    case TargetState::Original: return "no patch";
    case TargetState::OwnWhole: return "this program's whole patch";
    case TargetState::OwnPart: return "part of it";
    case TargetState::OtherWhole: return "the other's whole patch";
    case TargetState::OtherPartOrMix: return "part of the other's";
    case TargetState::Unknown: return "not a version these programs know";
  }
  return {};
}

// What becomes of a target so found, for a program that writes own.
const Outcome& OutcomeOf(const Recognition& found, PatchTable own);

// A line of the table with the programs named: no heap, as each fits a screen's row.
struct NamedLine {
  char Text[80];
  std::size_t Size;
  operator std::string_view() const { return {Text, Size}; }
};

// The check's line, with its line end, fits too; so does it with CanPatchOnceWritable after
// its ": " where the table would be written.
consteval bool EveryLineFitsARow() {
  constexpr std::size_t row = std::size(NamedLine{}.Text);
  for (const Outcome& outcome : Outcomes) {
    const std::size_t head = outcome.Check.find(": ") + 2;
    const bool writes = outcome.Action == PatchAction::WriteTable;
    if (outcome.Said.size() + 2 > row || outcome.Check.size() + 1 > row || head == 1 ||
        (writes && head + CanPatchOnceWritable.size() + 1 > row))
      return false;
  }
  return true;
}
static_assert(EveryLineFitsARow(), "a line of the outcome table is wider than a screen's row");

// The text after indent spaces, with each "#" naming the digit of row own and each "%"
// that of the first of the others, as in "KELVANO%".
NamedLine WithProgramNames(std::string_view text, std::size_t own, RowSet others, std::size_t indent = 0);

}  // namespace kelvano
