// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// READER FILE: reads FILE from start to end in blocks of 2048 bytes, as the scan does, and
// does nothing with them: the floor that the scan's time is measured against. Ends with
// status 1 when the file cannot be opened or read.

#include <cstdint>
#include <string_view>

#include "tests/dos/dos_tool.h"

namespace {

std::uint8_t Block[2048];
char Name[80];

}  // namespace

int main() {
  using namespace kelvano::dos;
  std::string_view tail = CommandTail();
  const std::string_view name = NextWord(tail);
  if (name.empty() || name.size() >= sizeof Name) Exit(1);
  name.copy(Name, name.size());
  const Registers opened = Dos({.ax = 0x3D00, .dx = Offset(Name)});  // for reading
  if (opened.carry) Exit(1);
  for (;;) {
    const Registers read = Dos({.ax = 0x3F00, .bx = opened.ax, .cx = sizeof Block, .dx = Offset(Block)});
    if (read.carry) Exit(1);
    if (read.ax == 0) break;
  }
  Dos({.ax = 0x3E00, .bx = opened.ax});
  return 0;
}
