#include "patcher/pass_rules.h"

#include <algorithm>
#include <cstring>

namespace kelvano {

PassRun RunPasses(std::span<const std::uint8_t> bytes, OpenAttempt open, std::int32_t passesToDot) {
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* const end = begin + bytes.size();
  const std::uint8_t* next = begin;
  std::int32_t passes = 0;
  const auto stopHere = [&](PassStop stop) {
    return PassRun{static_cast<std::int32_t>(next - begin), passes, open, stop};
  };
  while (next != end) {
    if (open == OpenAttempt::None) {
      // With no attempt open every byte up to the next BAh is a pass of its own, and real
      // files have few BAh bytes: they are counted in bulk.
      const auto window = std::min<std::ptrdiff_t>(end - next, passesToDot - passes);
      const auto* lead = static_cast<const std::uint8_t*>(std::memchr(next, SignatureLead, static_cast<std::size_t>(window)));
      const std::uint8_t* const after = lead != nullptr ? lead + 1 : next + window;
      passes += static_cast<std::int32_t>(after - next);
      next = after;
      if (lead != nullptr) open = OpenAttempt::AfterLead;
      if (passes == passesToDot) return stopHere(PassStop::Dot);
    } else if (open == OpenAttempt::AfterLead) {
      open = *next++ == SignatureSecond ? OpenAttempt::AfterLeadSecond : OpenAttempt::None;
    } else {
      open = OpenAttempt::None;
      if (*next++ == SignatureThird) return stopHere(PassStop::Match);
    }
  }
  return stopHere(PassStop::EndOfBytes);
}

}  // namespace kelvano
