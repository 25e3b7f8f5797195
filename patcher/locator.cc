// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "patcher/locator.h"

#include <algorithm>

#include "buffile/buffered_file.h"
#include "patcher/pass_rules.h"
#include "patcher/target_state.h"
#include "patcher/variants.h"
#include "services/console.h"
#include "services/runtime.h"

namespace kelvano {

std::int32_t StickOffsets[StickTableSize] = {};
std::int16_t StickCount = 0;
std::int32_t ScanPos = 0;
std::uint8_t ScanByte = 0;
HostFileId ScannedFile = {};
std::uint8_t ScannedSpan[PatchReach] = {};
std::int32_t ScannedSpanCount = 0;

namespace {

constexpr int DotsPerLine = 40;

// Hands out the first count bytes of the view, as count single takes would.
void TakeBytes(BufferedFile& file, const BufBytes& view, std::int32_t count) {
  if (count == 0) return;
  // Past the first match the bytes taken follow the kept ones without a gap.
  if (StickCount > 0) {
    const std::int32_t kept = std::min(count, PatchReach - ScannedSpanCount);
    std::copy_n(view.Data, kept, ScannedSpan + ScannedSpanCount);
    ScannedSpanCount += kept;
  }
  ScanByte = view.Data[count - 1];
  ScanPos = CheckedAdd(ScanPos, count);
  BufSkip(file, count);
}

void RecordMatchEndingAtScanPos() {
  if (StickCount >= StickTableSize) return;  // the table is full: the result is false anyway
  IndexCheck(StickCount, 0, StickTableSize - 1);
  StickOffsets[StickCount] = CheckedSub(ScanPos, 3);
  if (StickCount == 0) {
    ScannedSpanCount = static_cast<std::int32_t>(std::size(Signature));
    std::copy_n(Signature, ScannedSpanCount, ScannedSpan);
  }
  StickCount = CheckedAdd16(StickCount, 1);
}

// The passes over the whole file, a buffered view at a time; dots and block reads come in
// the order that byte-by-byte takes would give them.
void ScanFile(BufferedFile& file, std::int32_t dotStep, bool showDots) {
  ScanWalk walk;
  while (!BufAtEnd(file)) {
    const BufBytes view = BufUnread(file);
    const PassRun run = WalkStep(walk, {view.Data, static_cast<std::size_t>(view.Size)}, dotStep);
    TakeBytes(file, view, run.taken);
    if (run.stop == PassStop::Dot && showDots) {
      WriteChar('.');
      CheckPending();
    } else if (run.stop == PassStop::Match) {
      RecordMatchEndingAtScanPos();
    }
  }
  if (TakesPastTheEnd(walk)) {
    BufGetByte(file, ScanByte);
    ScanPos = CheckedAdd(ScanPos, 1);
  }
}

// A match that a patch's own bytes make inside its span (KELVANO2's 02h at +299h after the
// game's BA 01 at +297h) is not one of the game's: the patched file stays known.
void DropMatchesMadeByATable() {
  if (StickCount >= StickTableSize) return;  // counted past its end: never four
  const std::span<const std::uint8_t> kept(ScannedSpan, static_cast<std::size_t>(ScannedSpanCount));
  std::int16_t count = StickCount > 0 ? 1 : 0;
  for (std::int16_t i = 1; i < StickCount; ++i) {
    const std::int32_t at = StickOffsets[i] - AnchorOffset();  // later in the file, so no overflow
    if (at < PatchReach && MadeByATable(kept, static_cast<std::size_t>(at))) continue;
    StickOffsets[count++] = StickOffsets[i];
  }
  StickCount = count;
}

}  // namespace

bool LocateStickRoutines(std::string_view name, ScanFor use) {
  const bool shown = use == ScanFor::Patch;
  BufferedFile file{};
  BufOpen(file, name, shown ? FileAccess::ReadWrite : FileAccess::ReadOnly);
  ScannedFile = FileIdentity(file.DataFile);
  CheckPending();
  StickCount = 0;
  ScanPos = 0;
  ScannedSpanCount = 0;
  const std::int32_t dotStep = BufSize(file) / DotsPerLine;
  if (shown) {
    WriteText("  Locating Stick Routines.");
    CheckPending();
  }
  ScanFile(file, dotStep, shown);
  BufClose(file);
  DropMatchesMadeByATable();
  const bool recognised = StickCount == 4;
  if (shown) {
    EndLine();
    CheckPending();
  }
  return recognised;
}

}  // namespace kelvano
