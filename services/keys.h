// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Terminal key bytes to PC key codes: ordinary keys give their character, keys without
// one give 0 and the PC scan code.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvano {

struct KeyPress {
  std::uint8_t Code;
  std::uint8_t ScanCode;  // only when Code is 0; 0 for a sequence we do not know
};

// How long a lone Esc waits to be told from the start of a sequence.
inline constexpr int EscapeWaitMs = 50;

// The key that an end of input reads as: the DOS end-of-file mark, never consent.
inline constexpr std::uint8_t EndOfInputKey = 0x1A;

// next(waitMs) gives the next input byte, or a negative value when none came in time.
using NextByte = std::function<int(int waitMs)>;

// Decodes the key that starts with byte first, taking the rest of its sequence from next.
KeyPress DecodeKey(std::uint8_t first, const NextByte& next);

}  // namespace kelvano
