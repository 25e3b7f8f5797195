// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// STUFKEYS: puts keys into the BIOS type-ahead buffer, so that the next program reads them
// through its own keyboard path. Each word is one key:
//   c      the character c, with the scan code of its key on a US keyboard (or 0)
//   @SS    an extended key: character 0, scan code SS (hex), as F1 is @3B
//   #CCSS  character CC with scan code SS (hex), as Enter is #0D1C
// Ends with status 1 on a word it cannot read or when the buffer is full.

#include <cstdint>
#include <string_view>

#include "tests/dos/dos_tool.h"

namespace {

using kelvano::dos::Exit;

std::uint8_t ScanCodeOf(char c) {
  constexpr std::string_view rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr std::uint8_t firstCode[] = {0x02, 0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int row = 0; row < 4; ++row) {
    const std::size_t column = rows[row].find(c);
    if (column != std::string_view::npos) return static_cast<std::uint8_t>(firstCode[row] + column);
  }
  return c == ' ' ? 0x39 : 0;
}

std::uint8_t HexByte(std::string_view digits) {
  int value = 0;
  for (const char d : digits) {
    int digit;
    if (d >= '0' && d <= '9') digit = d - '0';
    else if (d >= 'A' && d <= 'F') digit = d - 'A' + 10;
    else if (d >= 'a' && d <= 'f') digit = d - 'a' + 10;
    else Exit(1);
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

void Stuff(std::uint8_t character, std::uint8_t scanCode) {
  const auto r = kelvano::dos::Interrupt<0x16>({.ax = 0x0500, .cx = kelvano::dos::Word(scanCode, character)});
  if ((r.ax & 0xFF) != 0) Exit(1);  // the buffer is full
}

}  // namespace

int main() {
  std::string_view tail = kelvano::dos::CommandTail();
  for (std::string_view word = kelvano::dos::NextWord(tail); !word.empty(); word = kelvano::dos::NextWord(tail)) {
    if (word.size() == 1) {
      Stuff(static_cast<std::uint8_t>(word[0]), ScanCodeOf(word[0]));
    } else if (word.size() == 3 && word[0] == '@') {
      Stuff(0, HexByte(word.substr(1)));
    } else if (word.size() == 5 && word[0] == '#') {
      Stuff(HexByte(word.substr(1, 2)), HexByte(word.substr(3, 2)));
    } else {
      Exit(1);
    }
  }
  return 0;
}
