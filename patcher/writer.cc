#include "patcher/writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <source_location>
#include <string>

#include "patcher/locator.h"
#include "patcher/patch_table.h"
#include "services/console.h"
#include "services/runtime.h"

namespace kelvano {

RecordFile PatchFile{};
bool NotPatched = false;
bool HoldsOtherPatch = false;

namespace {

// Each follows "KELVANO1: RB.EXE: " on standard error.
constexpr StopWords PartlyPatched = {"may be partly patched", "restore it from your backup"};
constexpr StopWords ChangedDuringScan = {
    "changed during the scan",
    "something else wrote to it while it was read; make sure nothing else uses it, then run again"};
constexpr StopWords AnotherPatcher = {"another program is patching it",
                                      "wait for the other program to finish, then run again"};

// Open from before the scan until the patch is closed, only to hold the lock.
RecordFile TargetLock{};

constexpr std::int32_t LongestRecord = 16;
constexpr std::size_t MostRecords = 8;

// What the target holds where a record goes: fewer bytes where the record lies past its end.
struct Span {
  std::int32_t At;
  std::int32_t Count;
  std::array<std::uint8_t, LongestRecord> Bytes;
  std::int32_t Written;  // of the record's bytes, so far
};

// Enough to put the target back as the patch found it.
struct KeptTarget {
  std::int32_t Size;
  std::array<Span, MostRecords> Spans;
};

std::int32_t RecordSize(const PatchRecord& record) {
  const std::int32_t size = static_cast<std::int32_t>(record.Bytes.size());
  IndexCheck(size, 1, LongestRecord);
  return size;
}

Span ReadSpan(const PatchRecord& record) {
  Span span{};
  span.At = CheckedAdd(AnchorOffset(), record.Delta);
  FileSetPos(PatchFile, span.At);
  CheckPending();
  span.Count = FileReadBlock(PatchFile, span.Bytes.data(), RecordSize(record));
  CheckPending();
  return span;
}

bool SpanHolds(const Span& span, const PatchRecord& record) {
  return span.Count == RecordSize(record) && std::equal(record.Bytes.begin(), record.Bytes.end(), span.Bytes.begin());
}

bool TargetHolds(PatchTable records) {
  return std::all_of(records.begin(), records.end(),
                     [](const PatchRecord& record) { return SpanHolds(ReadSpan(record), record); });
}

KeptTarget KeepTarget() {
  KeptTarget kept{};
  kept.Size = FileLength(PatchFile);
  CheckPending();
  IndexCheck(static_cast<std::int32_t>(BuildPatchTable.size()), 1, MostRecords);
  for (std::size_t i = 0; i < BuildPatchTable.size(); ++i) kept.Spans[i] = ReadSpan(BuildPatchTable[i]);
  return kept;
}

bool OwnPatchInPlace(const KeptTarget& kept) {
  for (std::size_t i = 0; i < BuildPatchTable.size(); ++i)
    if (!SpanHolds(kept.Spans[i], BuildPatchTable[i])) return false;
  return true;
}

bool OtherPatchInPlace() {
  return !OtherPatchMark.empty() && TargetHolds(tables::InterruptCalls) && TargetHolds(OtherPatchMark);
}

// The pending error cleared; whether there was none.
bool TookPending() {
  const bool ok = PendingError == 0;
  PendingError = 0;
  return ok;
}

// Writes back the kept bytes that the patch wrote over and the size, flushed, and stops
// with the error that made it necessary. Only what was written is put back: a file-size
// limit that cut a record short would cut a longer put-back short too. Every step is tried
// even after one fails, to put back as much as can be.
[[noreturn]] void PutBackAndStop(const KeptTarget& kept, std::uint16_t error, const std::source_location& where) {
  PendingError = 0;
  bool putBack = true;
  bool grew = false;
  for (std::size_t i = 0; i < BuildPatchTable.size(); ++i) {
    const Span& span = kept.Spans[i];
    grew = grew || span.Written > span.Count;
    const std::int32_t count = std::min(span.Written, span.Count);
    if (count == 0) continue;
    FileSetPos(PatchFile, span.At);
    if (!TookPending()) {
      putBack = false;
      continue;
    }
    const std::int32_t written = FileWriteBlock(PatchFile, span.Bytes.data(), count);
    putBack = TookPending() && written == count && putBack;
  }
  if (grew) {
    FileSetSize(PatchFile, kept.Size);
    putBack = TookPending() && putBack;
  }
  FileFlush(PatchFile);
  putBack = TookPending() && putBack;
  if (!putBack) FailureStopSaying(error, PartlyPatched, where);
  FailureStop(error, where);
}

void CheckOrPutBack(const KeptTarget& kept, const std::source_location& where = std::source_location::current()) {
  if (PendingError != 0) PutBackAndStop(kept, PendingError, where);
}

// A record as one host write; cut short, it is a disk write error as for one byte.
void WriteRecord(KeptTarget& kept, std::size_t index) {
  const PatchRecord& record = BuildPatchTable[index];
  FileSetPos(PatchFile, CheckedAdd(AnchorOffset(), record.Delta));
  CheckOrPutBack(kept);
  const std::int32_t size = RecordSize(record);
  const std::int32_t written = FileWriteBlock(PatchFile, record.Bytes.data(), size);
  kept.Spans[index].Written = written;
  if (PendingError == 0 && written != size) PendingError = static_cast<std::uint16_t>(RunError::DiskWriteError);
  CheckOrPutBack(kept);
}

void LockTarget(std::string_view name) {
  FileBind(TargetLock, name);
  FileOpen(TargetLock, 1);
  CheckPending();
  FileLock(TargetLock);
  if (PendingError == static_cast<std::uint16_t>(RunError::AccessDenied))
    FailureStopSaying(PendingError, AnotherPatcher);
  CheckPending();
}

// What the scan found holds only for the file as its open saw it, and the lock only
// keeps others off if it is on that file.
void RequireScannedFile(RecordFile& file) {
  const HostFileId now = FileIdentity(file);
  CheckPending();
  if (!now.SameFileAs(ScannedFile)) FailureStop(RunError::FileNotFound);
  if (now != ScannedFile) FailureStopSaying(static_cast<std::uint16_t>(RunError::FileNotFound), ChangedDuringScan);
}

void UnlockTarget() {
  FileClose(TargetLock);
  CheckPending();
}

void ClosePatchFile() {
  FileClose(PatchFile);
  CheckPending();
  UnlockTarget();
}

void OpenScannedFile(std::string_view name) {
  FileBind(PatchFile, name);
  FileOpen(PatchFile, 1);
  CheckPending();
  // The name is looked up again; if it now leads elsewhere (swapped for a link, say), the
  // file that was scanned is no longer there, and nothing unscanned gets the bytes.
  RequireScannedFile(PatchFile);
}

void WriteTable(std::string_view name) {
  OpenScannedFile(name);
  KeptTarget kept = KeepTarget();
  if (OwnPatchInPlace(kept)) {
    ClosePatchFile();  // nothing to write: the file's times stay
  } else if (OtherPatchInPlace()) {
    ClosePatchFile();
    HoldsOtherPatch = true;
    WriteLine("  RB.EXE Already Holds The Other Patch - Restore The Original First");
    CheckPending();
    return;
  } else {
    // A signal that would end the run waits until the table is whole and on the storage.
    HoldEndingSignals();
    for (std::size_t i = 0; i < BuildPatchTable.size(); ++i) WriteRecord(kept, i);
    FileFlush(PatchFile);
    CheckOrPutBack(kept);
    ClosePatchFile();
    ReleaseEndingSignals();
  }
  WriteLine("  RB.EXE Has Been Patched");
  CheckPending();
}

}  // namespace

void PatchTarget(std::string_view name) {
  WriteLine(std::string("Patching ") + std::string(name));
  CheckPending();
  LockTarget(name);
  const bool recognised = LocateStickRoutines(name);
  RequireScannedFile(TargetLock);
  if (recognised) {
    WriteTable(name);
  } else {
    UnlockTarget();
    WriteText("  Unrecognized Program Version - ");
    CheckPending();
    NotPatched = true;
  }
  if (NotPatched) {
    WriteLine(std::string(name) + " Could Not Be Patched");
    CheckPending();
  }
}

}  // namespace kelvano
