// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// LOWMEM KB PROGRAM [WORDS]: runs PROGRAM (a full name, as C:\X.COM) with WORDS as its command
// line while at most KB kilobytes of memory are free, and ends with its exit status. Ends
// with status 1 when it cannot read its words, leave that little free, or start PROGRAM.

#include <cstdint>
#include <string_view>

#include "tests/dos/dos_tool.h"

namespace {

using namespace kelvano::dos;

// Takes all but keep paragraphs of the largest free block, and never gives it back: DOS
// frees it when this tool ends.
void LeaveFree(std::uint32_t keep) {
  const Registers largest = Dos({.ax = 0x4800, .bx = 0xFFFF});  // fails, and says how much there is
  if (largest.bx <= keep) return;
  if (Dos({.ax = 0x4800, .bx = static_cast<std::uint16_t>(largest.bx - keep)}).carry) Exit(1);
}

}  // namespace

int main() {
  std::string_view tail = CommandTail();
  const std::uint32_t kilobytes = DecimalNumber(NextWord(tail));
  const std::string_view program = NextWord(tail);
  LeaveFree(kilobytes * 64);
  return RunProgram(program, tail);
}
