// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Reference model of the signature scan, kept deliberately naive so that the
// real locator can be checked against it byte for byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "patcher/pass_rules.h"

namespace kelvano::test {

inline constexpr std::uint8_t kSignature[3] = {0xBA, 0x01, 0x02};
// The locator's table holds this many offsets; later matches are dropped.
inline constexpr int kTableCapacity = 101;
inline constexpr int kRequiredMatches = 4;
// The progress line never holds more dots than this, whatever the file size.
inline constexpr int kMaxDots = 39;

// One progress dot: it is written during pass `pass` (1-based), right after
// that pass has taken its first byte and before the byte is examined.
struct DotEvent {
  int pass = 0;
  std::int64_t offset = 0;  // file offset of that first byte

  friend bool operator==(const DotEvent&, const DotEvent&) = default;
};

struct ScanResult {
  std::vector<std::int32_t> offsets;  // matches in file order, first kTableCapacity only
  int count = 0;         // min(totalMatches, kTableCapacity): what the locator keeps
  int totalMatches = 0;  // uncapped, for tests about the capacity edge; without a table's own
  int passes = 0;        // the scan always runs to end of file, cap or not
  int dots = 0;          // == dotTimeline.size()
  bool recognised = false;  // count == kRequiredMatches
  std::vector<DotEvent> dotTimeline;
  // Bytes taken, counting those taken past the end as 0, and the last one taken: what the
  // scan leaves in its position and byte.
  std::int64_t endPos = 0;
  std::uint8_t lastByte = 0;

  friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

// A match found at offset, kept while the table has room.
void AddMatch(ScanResult& r, std::int32_t offset);
// Fills in what follows from the walk over bytes, once it has ended at endPos.
void Conclude(ScanResult& r, std::int64_t endPos, std::span<const std::uint8_t> bytes);

// Passes between dots minus one: a dot follows every (DotStep + 1)th pass.
std::size_t DotStep(std::size_t fileSize);

// Offsets are int32; files beyond 2 GiB are outside what the model covers.
ScanResult ModelScan(std::span<const std::uint8_t> bytes);

// The locator's own driver (WalkStep) over bytes in memory, cut into views of viewSizes
// (none of them 0) in turn, over and over, with the results in the model's terms. Inline,
// so that a tool that links the model alone needs no core.
inline ScanResult CoreScan(std::span<const std::uint8_t> bytes, std::span<const std::size_t> viewSizes) {
  const auto dotStep = static_cast<std::int32_t>(DotStep(bytes.size()));
  ScanResult r;
  ScanWalk walk;
  std::size_t pos = 0;
  for (std::size_t view = 0; pos < bytes.size(); ++view) {
    const std::size_t end = std::min(bytes.size(), pos + viewSizes[view % viewSizes.size()]);
    while (pos < end) {
      const PassRun run = WalkStep(walk, bytes.subspan(pos, end - pos), dotStep);
      pos += static_cast<std::size_t>(run.taken);
      r.lastByte = bytes[pos - 1];
      if (run.stop == PassStop::Dot) r.dotTimeline.push_back({walk.Passes, static_cast<std::int64_t>(pos - 1)});
      if (run.stop == PassStop::Match) AddMatch(r, static_cast<std::int32_t>(pos - 3));
    }
  }
  if (TakesPastTheEnd(walk)) {
    ++pos;
    r.lastByte = 0;
  }
  r.passes = walk.Passes;
  Conclude(r, static_cast<std::int64_t>(pos), bytes);
  return r;
}

}  // namespace kelvano::test
