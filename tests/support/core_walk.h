// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The scan's pass core driven over bytes in memory, cut into views as a test chooses,
// with the results in the model's terms. Header-only, since the test support library is
// linked after the core.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "patcher/pass_rules.h"
#include "support/scan_model.h"

namespace kelvano::test {

// viewSizes (none of them 0) are used in turn, over and over, to cut the bytes.
inline ScanResult WalkWithCore(std::span<const std::uint8_t> bytes, std::span<const std::size_t> viewSizes) {
  const auto dotStep = static_cast<std::int32_t>(DotStep(bytes.size()));
  ScanResult r;
  OpenAttempt open = OpenAttempt::None;
  std::int32_t sinceDot = 0;
  std::size_t pos = 0;
  for (std::size_t view = 0; pos < bytes.size(); ++view) {
    const std::size_t viewEnd = std::min(bytes.size(), pos + viewSizes[view % viewSizes.size()]);
    while (pos < viewEnd) {
      const PassRun run = RunPasses(bytes.subspan(pos, viewEnd - pos), open, dotStep + 1 - sinceDot);
      pos += static_cast<std::size_t>(run.taken);
      r.passes += run.passes;
      sinceDot += run.passes;
      open = run.open;
      r.lastByte = bytes[pos - 1];
      if (run.stop == PassStop::Dot) {
        r.dotTimeline.push_back({r.passes, static_cast<std::int64_t>(pos - 1)});
        sinceDot = 0;
      } else if (run.stop == PassStop::Match) {
        AddMatch(r, static_cast<std::int32_t>(pos - 3));
      }
    }
  }
  if (open != OpenAttempt::None) {
    ++pos;
    r.lastByte = 0;
  }
  Conclude(r, static_cast<std::int64_t>(pos));
  return r;
}

}  // namespace kelvano::test
