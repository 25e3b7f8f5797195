// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/scan_model.h"

#include <algorithm>

#include "patcher/patch_table.h"
#include "patcher/target_state.h"

namespace kelvano::test {

std::size_t DotStep(std::size_t fileSize) { return fileSize / 40; }

void AddMatch(ScanResult& r, std::int32_t offset) {
  ++r.totalMatches;
  if (static_cast<int>(r.offsets.size()) < kTableCapacity) r.offsets.push_back(offset);
}

// A later match inside the span of a patch that has begun, on a byte that some table
// writes, may be the table's own (KELVANO2's 02h at +299h after the game's BA 01): the
// locator does not count it. The span is read from the file itself, not from what a scan kept.
void DropMatchesMadeByATable(ScanResult& r, std::span<const std::uint8_t> bytes) {
  if (r.offsets.empty() || r.totalMatches >= kTableCapacity) return;
  const auto anchor = static_cast<std::size_t>(r.offsets[0]);
  const std::span<const std::uint8_t> span =
      bytes.subspan(anchor, std::min(bytes.size() - anchor, static_cast<std::size_t>(PatchReach)));
  std::erase_if(r.offsets, [&](std::int32_t offset) {
    const auto at = static_cast<std::size_t>(offset) - anchor;
    return at < span.size() && MadeByATable(span, at);
  });
  r.totalMatches = static_cast<int>(r.offsets.size());
}

void Conclude(ScanResult& r, std::int64_t endPos, std::span<const std::uint8_t> bytes) {
  DropMatchesMadeByATable(r, bytes);
  r.endPos = endPos;
  r.count = static_cast<int>(r.offsets.size());
  r.dots = static_cast<int>(r.dotTimeline.size());
  r.recognised = r.count == kRequiredMatches;
}

ScanResult ModelScan(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  const std::size_t dotStep = DotStep(size);
  // The 2nd and 3rd bytes are taken without an end-of-file test; such reads see 0.
  ScanResult r;
  auto take = [&](std::size_t& pos) -> std::uint8_t {
    r.lastByte = pos < size ? bytes[pos] : 0;
    ++pos;
    return r.lastByte;
  };

  std::size_t pos = 0;
  std::size_t sinceDot = 0;
  while (pos < size) {
    const std::size_t first = pos;
    const std::uint8_t b0 = take(pos);
    ++r.passes;
    ++sinceDot;
    if (sinceDot > dotStep) {
      r.dotTimeline.push_back({r.passes, static_cast<std::int64_t>(first)});
      sinceDot = 0;
    }
    // A failed byte is consumed, not re-examined: that is the scan's real behaviour.
    if (b0 != kSignature[0]) continue;
    if (take(pos) != kSignature[1]) continue;
    if (take(pos) != kSignature[2]) continue;
    AddMatch(r, static_cast<std::int32_t>(pos - 3));
  }
  Conclude(r, static_cast<std::int64_t>(pos), bytes);
  return r;
}

}  // namespace kelvano::test
