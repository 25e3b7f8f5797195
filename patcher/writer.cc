// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "patcher/writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <source_location>
#include <string>

#include "patcher/locator.h"
#include "patcher/pass_rules.h"
#include "patcher/outcome.h"
#include "patcher/patch_table.h"
#include "patcher/target_state.h"
#include "services/console.h"
#include "services/runtime.h"
#include "services/stop_words.h"

namespace kelvano {

RecordFile PatchFile{};

namespace {

// Open from before the scan until the patch is closed, only to hold the lock.
RecordFile TargetLock{};
bool TargetLocked = false;  // false on a file system without locks

// The target from AnchorOffset on, as far as the patch reaches, as it was before the patch.
struct KeptTarget {
  std::int32_t Size;   // of the file
  std::int32_t Count;  // of Bytes that lie inside the file
  std::array<std::uint8_t, PatchReach> Bytes;
};

// The records laid into the bytes between them as the target held them (zeros past its
// end), from the first record to the end of the last: the whole table in one write.
struct TableImage {
  std::int32_t From;   // distance of the first record from AnchorOffset
  std::int32_t At;     // file offset of the first record
  std::int32_t Count;  // of Bytes
  std::array<std::uint8_t, PatchReach> Bytes;
};

std::int32_t RecordSize(const PatchRecord& record) {
  const std::int32_t size = static_cast<std::int32_t>(record.Bytes.size());
  IndexCheck(size, 1, PatchReach);
  return size;
}

std::int32_t RecordEnd(const PatchRecord& record) {
  const std::int32_t end = CheckedAdd(record.Delta, RecordSize(record));
  IndexCheck(end, 1, PatchReach);
  return end;
}

// Exactly count bytes from at, which lie inside the file: fewer is a failure of its own,
// never a shorter span.
void ReadInside(std::int32_t at, std::uint8_t* into, std::int32_t count) {
  FileSetPos(PatchFile, at);
  CheckPending();
  const std::int32_t got = FileReadBlock(PatchFile, into, count);
  CheckPending();
  if (got != count) FailureStop(RunError::DiskReadError);
}

// The signatures past the kept span still hold BA 01 02.
void RequireFarSignatures(std::int32_t size) {
  const std::int32_t keptEnd = CheckedAdd(AnchorOffset(), ScannedSpanCount);
  for (std::int32_t i = 1; i < StickCount; ++i) {
    const std::int32_t at = StickOffsets[i];
    const std::int32_t end = CheckedAdd(at, static_cast<std::int32_t>(std::size(Signature)));
    if (end <= keptEnd) continue;
    if (end > size) FailureStopSaying(RunError::FileNotFound, ChangedDuringScan);
    std::uint8_t found[std::size(Signature)];
    ReadInside(at, found, static_cast<std::int32_t>(std::size(found)));
    if (!std::equal(std::begin(found), std::end(found), Signature))
      FailureStopSaying(RunError::FileNotFound, ChangedDuringScan);
  }
}

// Read right before the write, so that a change no time shows (a shared mapping written
// to, a file system with constant times) still keeps the patch out.
KeptTarget KeepTarget() {
  KeptTarget kept{};
  kept.Size = FileLength(PatchFile);
  CheckPending();
  RequireFarSignatures(kept.Size);
  kept.Count = std::clamp(CheckedSub(kept.Size, AnchorOffset()), std::int32_t{0}, PatchReach);
  ReadInside(AnchorOffset(), kept.Bytes.data(), kept.Count);
  if (kept.Count != ScannedSpanCount || !std::equal(kept.Bytes.begin(), kept.Bytes.begin() + kept.Count, ScannedSpan))
    FailureStopSaying(RunError::FileNotFound, ChangedDuringScan);
  return kept;
}

Recognition StateOfKept(const KeptTarget& kept) {
  return Recognise({kept.Bytes.data(), static_cast<std::size_t>(kept.Count)}, BuildRowIndex);
}

// No offset reaches past the signed 32-bit range, so that no sum on them overflows, nor a
// later run's size.
void RequireEndWithinLimit() {
  if (!EndsWithinOffsets(AnchorOffset(), BuildPatchTable)) FailureStopSaying(RunError::ArithmeticOverflow, PastTwoGiB);
}

TableImage ImageOf(const KeptTarget& kept) {
  TableImage image{};
  image.From = BuildPatchTable.front().Delta;
  image.At = CheckedAdd(AnchorOffset(), image.From);
  image.Count = CheckedSub(RecordEnd(BuildPatchTable.back()), image.From);
  IndexCheck(image.Count, 1, PatchReach);
  const std::int32_t inside = std::clamp(CheckedSub(kept.Count, image.From), std::int32_t{0}, image.Count);
  std::copy_n(kept.Bytes.begin() + image.From, inside, image.Bytes.begin());
  for (const PatchRecord& record : BuildPatchTable) {
    IndexCheck(record.Delta, image.From, image.From + image.Count - RecordSize(record));
    std::copy(record.Bytes.begin(), record.Bytes.end(), image.Bytes.begin() + (record.Delta - image.From));
  }
  return image;
}

// Whether the first count bytes of the image's place hold what was kept there; a read that
// fails tells nothing against it.
bool HoldsKept(const KeptTarget& kept, const TableImage& image, std::int32_t count) {
  std::array<std::uint8_t, PatchReach> now{};
  FileSetPos(PatchFile, image.At);
  const std::int32_t got = PendingError == 0 ? FileReadBlock(PatchFile, now.data(), count) : 0;
  const bool read = PendingError == 0 && got == count;
  PendingError = 0;
  return !read || std::equal(now.begin(), now.begin() + count, kept.Bytes.begin() + image.From);
}

// How the steps of a put-back went: whether every one did its whole work, and whether
// each that failed met only a write-protected medium, which takes no byte at all.
struct PutBackSteps {
  bool Whole = true;
  bool OnlyWriteProtected = true;
};

// The pending error cleared, and taken into steps with whether the step did all of its work.
void TakeStep(PutBackSteps& steps, bool complete = true) {
  const std::uint16_t error = PendingError;
  PendingError = 0;
  if (error == 0 && complete) return;
  steps.Whole = false;
  if (error != static_cast<std::uint16_t>(RunError::WriteProtectedDisk)) steps.OnlyWriteProtected = false;
}

// Writes back, in one write, the kept bytes over as much of the image as may have landed,
// cuts the file back to its size if that reached past it, flushes, sets its date back, and
// stops with the error that made it necessary: in words of its own when given, else in the
// number's saying that the file is as it was, and saying so when the put-back failed too.
// Every step is tried even after one fails, to put back what can be.
// A medium that refused the table as write-protected refused the put-back the same way:
// the file is as it was. With words for it, the span is read once more after the put-back
// (another program may write without a lock): if it is not as it was, those words say so.
[[noreturn]] void PutBackAndStop(const KeptTarget& kept, const TableImage& image, std::int32_t landed,
                                 std::uint16_t error, StopWords own, const std::source_location& where,
                                 StopWords writtenAgain = {}) {
  PendingError = 0;
  if (own.Meaning.empty()) own = AsItWas;
  if (landed <= 0) FailureStopSaying(error, own, where);  // nothing of the table went in
  PutBackSteps steps;
  const std::int32_t count = std::clamp(std::min(landed, kept.Count - image.From), std::int32_t{0}, image.Count);
  if (count > 0) {
    FileSetPos(PatchFile, image.At);
    const bool placed = PendingError == 0;
    TakeStep(steps);
    if (placed) {
      const std::int32_t written = FileWriteBlock(PatchFile, kept.Bytes.data() + image.From, count);
      TakeStep(steps, written == count);
    }
  }
  if (CheckedAdd(image.At, landed) > kept.Size) {
    FileSetSize(PatchFile, kept.Size);
    TakeStep(steps);
  }
  FileFlush(PatchFile);
  TakeStep(steps);
  // Its date too, as the scan found it; the bytes are back even where the date cannot be.
  FileSetModified(PatchFile, ScannedFile.ModifiedNs);
  PendingError = 0;
  const bool untouched =
      steps.Whole || (error == static_cast<std::uint16_t>(RunError::WriteProtectedDisk) && steps.OnlyWriteProtected);
  if (untouched && !writtenAgain.Meaning.empty() && count > 0 && !HoldsKept(kept, image, count))
    FailureStopSaying(error, writtenAgain, where);
  FailureStopSaying(error, untouched ? own : PartlyPatched, where);
}

void CheckOrPutBack(const KeptTarget& kept, const TableImage& image, std::int32_t landed, StopWords own = {},
                    const std::source_location& where = std::source_location::current()) {
  if (PendingError != 0) PutBackAndStop(kept, image, landed, PendingError, own, where);
}

// Cut short, it is a disk write error; the flush puts it on the storage.
void WriteImage(const KeptTarget& kept, const TableImage& image) {
  FileSetPos(PatchFile, image.At);
  CheckOrPutBack(kept, image, 0);
  const std::int32_t landed = FileWriteBlock(PatchFile, image.Bytes.data(), image.Count);
  if (PendingError == 0 && landed != image.Count) PendingError = static_cast<std::uint16_t>(RunError::DiskWriteError);
  CheckOrPutBack(kept, image, landed);
  FileFlush(PatchFile);
  CheckOrPutBack(kept, image, image.Count);
  SayOnFault(PatchedThenFaulted);  // the table is on the disk, and nobody was told yet
}

// Without a lock another patcher may have written at the same time: the table on the disk
// must be ours alone, or the file goes back as it was; but when the other program's whole
// patch is there, it finished after us, and putting ours back would tear its patch.
void RequireImageInPlace(const KeptTarget& kept, const TableImage& image) {
  KeptTarget now = kept;
  std::uint8_t* const table = now.Bytes.data() + image.From;
  FileSetPos(PatchFile, image.At);
  CheckOrPutBack(kept, image, image.Count);
  const std::int32_t got = FileReadBlock(PatchFile, table, image.Count);
  if (PendingError == 0 && got != image.Count) PendingError = static_cast<std::uint16_t>(RunError::DiskReadError);
  CheckOrPutBack(kept, image, image.Count, ReadBackFailed);
  if (std::equal(table, table + image.Count, image.Bytes.begin())) return;
  SayOnFault({});  // not this patch on the disk after all
  if (StateOfKept(now).State == TargetState::OtherWhole) FailureStopSaying(RunError::AccessDenied, PatchedByAnother);
  PutBackAndStop(kept, image, image.Count, static_cast<std::uint16_t>(RunError::AccessDenied), ChangedDuringPatch,
                 std::source_location::current(), WrittenAgainDuringPatch);
}

void LockTarget(std::string_view name) {
  FileBind(TargetLock, name);
  FileOpen(TargetLock, 1);
  CheckPending();
  TargetLocked = FileLock(TargetLock);
  if (PendingError == static_cast<std::uint16_t>(RunError::AccessDenied))
    FailureStopSaying(PendingError, AnotherPatcher);
  CheckPending();
}

// What the scan found holds only for the file as its open saw it, and the lock only
// keeps others off if it is on that file.
void RequireScannedFile(RecordFile& file) {
  const HostFileId now = FileIdentity(file);
  CheckPending();
  if (!now.SameFileAs(ScannedFile)) FailureStopSaying(RunError::FileNotFound, ReplacedDuringScan);
  if (now.Size != ScannedFile.Size) FailureStopSaying(RunError::FileNotFound, ChangedDuringScan);
  if (now.ModifiedNs != ScannedFile.ModifiedNs) FailureStopSaying(RunError::FileNotFound, WrittenOrTouchedDuringScan);
  if (now != ScannedFile) FailureStopSaying(RunError::FileNotFound, RenamedDuringScan);
}

void UnlockTarget() {
  FileClose(TargetLock);
  CheckPending();
}

// Both are closed whatever the first close did, so that the lock never outlives the
// patch; a failure stops in the words given, or in its number's own.
void CloseTarget(StopWords failed = {}) {
  FileClose(PatchFile);
  const std::uint16_t patchClosed = PendingError;
  PendingError = 0;
  FileClose(TargetLock);
  const std::uint16_t error = patchClosed != 0 ? patchClosed : PendingError;
  if (error != 0) FailureStopSaying(error, failed);
}

// The patch is whole on the storage: a failed close changes nothing of that, and the
// words say so.
void CloseOverPatch() { CloseTarget(PatchedButNotClosed); }

void OpenScannedFile(std::string_view name) {
  FileBind(PatchFile, name);
  FileOpen(PatchFile, 1);
  CheckPending();
  // The name is looked up again; if it now leads elsewhere (swapped for a link, say), the
  // file that was scanned is no longer there, and nothing unscanned gets the bytes.
  RequireScannedFile(PatchFile);
}

// The outcome's line, naming the programs, once its action is done.
void SayOutcome(const Outcome& outcome, RowSet others) {
  WriteLine(WithProgramNames(outcome.Said, BuildRowIndex, others, 2));
  CheckPending();
}

void WriteTableOver(const KeptTarget& kept, const Outcome& outcome, RowSet others) {
  RequireEndWithinLimit();
  // From here until the user is told what became of the file, a signal that would end
  // the run waits; a failure stop tells first, then lets it act.
  HoldEndingSignals();
  const TableImage image = ImageOf(kept);
  WriteImage(kept, image);
  if (!TargetLocked) RequireImageInPlace(kept, image);
  CloseOverPatch();
  SayOutcome(outcome, others);
  SayOnFault({});
  ReleaseEndingSignals();
  BreakCheck();
}

// Carries out what the outcome table says for the file as it stands now.
const Outcome& PatchScannedFile(std::string_view name) {
  OpenScannedFile(name);
  const KeptTarget kept = KeepTarget();
  const Recognition found = StateOfKept(kept);
  const Outcome& outcome = OutcomeOf(found, BuildPatchTable);
  switch (outcome.Action) {
    case PatchAction::WriteTable: WriteTableOver(kept, outcome, found.Others); return outcome;
    case PatchAction::WriteNothing: CloseOverPatch(); break;  // the file's times stay
    case PatchAction::Refuse: CloseTarget(); break;
  }
  SayOutcome(outcome, found.Others);
  return outcome;
}

}  // namespace

const Outcome& PatchTarget(std::string_view name) {
  WriteLine(std::string("Patching ") + std::string(name));
  CheckPending();
  LockTarget(name);
  const bool recognised = LocateStickRoutines(name);
  RequireScannedFile(TargetLock);
  if (recognised) return PatchScannedFile(name);
  UnlockTarget();
  constexpr const Outcome& unknown = OutcomeOf(TargetState::Unknown, false);
  SayOutcome(unknown, 0);
  return unknown;
}

}  // namespace kelvano
