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

// What EXEC (4B00h) takes: the environment (0: a copy of ours), the command line and two
// file control blocks, each as an offset and a segment.
struct [[gnu::packed]] ExecBlock {
  std::uint16_t Environment;
  std::uint16_t TailOffset, TailSegment;
  std::uint16_t Fcb1Offset, Fcb1Segment;
  std::uint16_t Fcb2Offset, Fcb2Segment;
};

char Program[80];
char Tail[128];
std::uint8_t NoFcb[16];

std::uint32_t Number(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char d : digits) {
    if (d < '0' || d > '9') Exit(1);
    value = value * 10 + static_cast<std::uint32_t>(d - '0');
  }
  return value;
}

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
  const std::uint32_t kilobytes = Number(NextWord(tail));
  const std::string_view program = NextWord(tail);
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  if (program.empty() || program.size() >= sizeof Program || tail.size() > 125) Exit(1);
  program.copy(Program, program.size());
  // The command line as DOS keeps it: its length, a blank, the words, a carriage return.
  Tail[0] = static_cast<char>(tail.size() + (tail.empty() ? 0 : 1));
  Tail[1] = ' ';
  tail.copy(Tail + 2, tail.size());
  Tail[1 + Tail[0]] = '\r';

  LeaveFree(kilobytes * 64);
  const std::uint16_t segment = ProgramSegment();
  ExecBlock block = {0, Offset(Tail), segment, Offset(NoFcb), segment, Offset(NoFcb), segment};
  if (Dos({.ax = 0x4B00, .bx = Offset(&block), .dx = Offset(Program)}).carry) Exit(1);
  return Dos({.ax = 0x4D00}).ax & 0xFF;  // the status that the program ended with
}
