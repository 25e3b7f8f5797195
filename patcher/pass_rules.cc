// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "patcher/pass_rules.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelvano {

namespace {

// Where BAh bytes crowd (a search found the next one this close), a search per attempt
// costs more than it saves: the bytes then go through one by one, this many at a time.
constexpr std::ptrdiff_t CrowdedDistance = 2;
constexpr std::ptrdiff_t CrowdedStretch = 256;

// For each byte, the attempt open after it for each one open before, four bits apiece at
// the position that the one before names: the step from byte to byte is a shift and a
// mask, with no branch on the bytes, which in a stretch of attempts would go either way.
constexpr std::array<std::uint16_t, 256> MakeAttemptTable() {
  std::array<std::uint16_t, 256> table{};
  table[SignatureLead] = static_cast<std::uint16_t>(OpenAttempt::AfterLead) << static_cast<int>(OpenAttempt::None);
  table[SignatureSecond] = static_cast<std::uint16_t>(OpenAttempt::AfterLeadSecond)
                           << static_cast<int>(OpenAttempt::AfterLead);
  return table;
}
constexpr std::array<std::uint16_t, 256> AttemptTable = MakeAttemptTable();

OpenAttempt AttemptAfter(OpenAttempt open, std::uint8_t byte) {
  return static_cast<OpenAttempt>((AttemptTable[byte] >> static_cast<int>(open)) & 0xF);
}

}  // namespace

PassRun RunPasses(std::span<const std::uint8_t> bytes, OpenAttempt open, std::int32_t passesToDot) {
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* const end = begin + bytes.size();
  const std::uint8_t* next = begin;
  std::int32_t passes = 0;
  const auto stopHere = [&](PassStop stop) {
    return PassRun{static_cast<std::int32_t>(next - begin), passes, open, stop};
  };
  std::ptrdiff_t stretch = 1;
  while (next != end) {
    if (open == OpenAttempt::None) {
      // Every byte up to the next BAh is a pass of its own; real files have few BAh bytes.
      const std::ptrdiff_t window = std::min<std::ptrdiff_t>(end - next, passesToDot - passes);
      const auto* lead =
          static_cast<const std::uint8_t*>(std::memchr(next, SignatureLead, static_cast<std::size_t>(window)));
      const std::uint8_t* const after = lead != nullptr ? lead + 1 : next + window;
      stretch = after - next <= CrowdedDistance ? CrowdedStretch : 1;
      passes += static_cast<std::int32_t>(after - next);
      next = after;
      if (lead != nullptr) open = OpenAttempt::AfterLead;
      if (passes == passesToDot) return stopHere(PassStop::Dot);
      continue;
    }
    // A pass begins at most at every byte, so no dot falls before the limit.
    const std::uint8_t* const limit = next + std::min({end - next, stretch, std::ptrdiff_t{passesToDot - passes}});
    bool match = false;
    while (next != limit && !match) {
      const std::uint8_t byte = *next++;
      passes += open == OpenAttempt::None;
      match = (open == OpenAttempt::AfterLeadSecond) & (byte == SignatureThird);
      open = AttemptAfter(open, byte);
    }
    if (match) return stopHere(PassStop::Match);
    if (passes == passesToDot) return stopHere(PassStop::Dot);
  }
  return stopHere(PassStop::EndOfBytes);
}

}  // namespace kelvano
