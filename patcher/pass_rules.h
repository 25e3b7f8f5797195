// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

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

}  // namespace kelvano
