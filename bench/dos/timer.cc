// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// TIMER [start]: the time of the PC's own clock, as "TICKS COUNTS": BIOS timer ticks since
// midnight (the dword at 0040:006C) and the clocks of the timer chip (1193182 Hz) since the
// last tick. "start" first sets the chip's channel 0 to count down once per tick (mode 2),
// at the same rate as the BIOS left it; in the BIOS's own square-wave mode the count runs
// down twice per tick and cannot be read as a time.

#include <cstdint>
#include <string_view>

#include "tests/dos/dos_tool.h"

namespace {

using namespace kelvano::dos;

void Out(std::uint16_t port, std::uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

std::uint8_t In(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

std::uint32_t Ticks() {
  std::uint32_t ticks;
  CopyFromFar(0x40, 0x6C, &ticks, sizeof ticks);
  return ticks;
}

// Channel 0's count now: it runs from 65536 down to 1, and the tick comes as it wraps.
std::uint32_t Count() {
  Out(0x43, 0x00);  // latch channel 0
  const std::uint8_t low = In(0x40);
  const std::uint8_t high = In(0x40);
  const std::uint32_t count = static_cast<std::uint32_t>(high << 8 | low);
  return count == 0 ? 65536 : count;
}

}  // namespace

int main() {
  std::string_view tail = CommandTail();
  if (NextWord(tail) == "start") {
    asm volatile("cli");
    Out(0x43, 0x34);  // channel 0, low byte then high byte, mode 2
    Out(0x40, 0);     // a count of 0 is 65536, the BIOS's own
    Out(0x40, 0);
    asm volatile("sti");
  }
  // A tick that comes between the two reads makes them disagree: read again.
  std::uint32_t ticks, count;
  do {
    ticks = Ticks();
    count = Count();
  } while (Ticks() != ticks);
  PrintNumber(ticks);
  Print(" ");
  PrintNumber(65536 - count);
  Print("\r\n");
  return 0;
}
