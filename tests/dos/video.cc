// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// VIDEO page N | mode M: shows display page N (INT 10h, 05h) or sets video mode M, in hex
// (00h), so that the next program starts on a screen other than the usual one. Ends with
// status 1 on words it cannot read.

#include <cstdint>
#include <string_view>

#include "tests/dos/dos_tool.h"

namespace {

using namespace kelvano::dos;

std::uint8_t HexByte(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) Exit(1);
  int value = 0;
  for (const char d : digits) {
    if (d >= '0' && d <= '9') value = value * 16 + (d - '0');
    else if (d >= 'A' && d <= 'F') value = value * 16 + (d - 'A' + 10);
    else if (d >= 'a' && d <= 'f') value = value * 16 + (d - 'a' + 10);
    else Exit(1);
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

int main() {
  std::string_view tail = CommandTail();
  const std::string_view what = NextWord(tail);
  const std::uint8_t number = HexByte(NextWord(tail));
  if (what == "page") Interrupt<0x10>({.ax = Word(0x05, number)});
  else if (what == "mode") Interrupt<0x10>({.ax = Word(0x00, number)});
  else Exit(1);
  return 0;
}
