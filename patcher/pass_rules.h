// The passes of the signature scan over bytes in memory: no file, no console, no globals,
// so that the locator and the tests can drive the same rules.
#pragma once

#include <cstdint>
#include <span>

namespace kelvano {

inline constexpr std::uint8_t SignatureLead = 0xBA;
inline constexpr std::uint8_t SignatureSecond = 0x01;
inline constexpr std::uint8_t SignatureThird = 0x02;
inline constexpr std::uint8_t Signature[] = {SignatureLead, SignatureSecond, SignatureThird};

// The attempt at BA 01 02 that the bytes taken so far leave unfinished. The values are
// bit positions in the core's transition table.
enum class OpenAttempt : std::uint8_t { None = 0, AfterLead = 4, AfterLeadSecond = 8 };

enum class PassStop : std::uint8_t {
  EndOfBytes,
  Dot,    // the last byte taken began the pass that writes a dot; that pass goes on after it
  Match,  // the last byte taken was the 02h of a match
};

struct PassRun {
  std::int32_t taken;   // bytes taken from the start
  std::int32_t passes;  // passes begun among them
  OpenAttempt open;     // after the last byte taken
  PassStop stop;
};

// Takes bytes from the start, going on with the attempt left open, until the first
// byte of the passesToDot-th pass begun here (passesToDot >= 1), the end of a match, or
// the end of the bytes, whichever comes first. A failed attempt does not back up.
PassRun RunPasses(std::span<const std::uint8_t> bytes, OpenAttempt open, std::int32_t passesToDot);

// The scan between views: the attempt left open, the passes begun since the last dot and
// in all (no more than the file's bytes, so within 32 bits).
struct ScanWalk {
  OpenAttempt Open = OpenAttempt::None;
  std::int32_t SinceDot = 0;
  std::int32_t Passes = 0;
};

// One step of the scan's driver, which the locator and the tests both run, over bytes
// that go on from where the walk stands: a dot after every (dotStep + 1)th pass. Takes
// bytes up to the first of: the byte that begins the pass that writes a dot, the 02h of a
// match, the end of the bytes; and keeps the count of passes in walk.
inline PassRun WalkStep(ScanWalk& walk, std::span<const std::uint8_t> bytes, std::int32_t dotStep) {
  const PassRun run = RunPasses(bytes, walk.Open, dotStep + 1 - walk.SinceDot);
  walk.Open = run.open;
  walk.SinceDot = run.stop == PassStop::Dot ? 0 : walk.SinceDot + run.passes;
  walk.Passes += run.passes;
  return run;
}

// An attempt cut off by the end takes its next byte past it, a 0 that ends it.
constexpr bool TakesPastTheEnd(const ScanWalk& walk) { return walk.Open != OpenAttempt::None; }

}  // namespace kelvano
