// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/scan_model.h"

namespace kelvano::test {

std::size_t DotStep(std::size_t fileSize) { return fileSize / 40; }

void AddMatch(ScanResult& r, std::int32_t offset) {
  ++r.totalMatches;
  if (static_cast<int>(r.offsets.size()) < kTableCapacity) r.offsets.push_back(offset);
}

void Conclude(ScanResult& r, std::int64_t endPos) {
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
  Conclude(r, static_cast<std::int64_t>(pos));
  return r;
}

}  // namespace kelvano::test
