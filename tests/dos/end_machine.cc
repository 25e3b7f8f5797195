// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// ENDQEMU: the last line of a run on QEMU. Writes what DOS would meet after the program
// ("keys N break B": keys waiting in the BIOS buffer, the BIOS break flag) to the debug
// console (port E9h) with the disks' buffers written out, waits for one key (the runner
// reads the screen meanwhile), then ends QEMU through its isa-debug-exit device (port F4h).

#include <cstdint>

#include "tests/dos/dos_tool.h"

namespace {

using namespace kelvano::dos;

void Out(std::uint16_t port, std::uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

void Debug(std::string_view text) {
  for (const char c : text) Out(0xE9, static_cast<std::uint8_t>(c));
}

void DebugNumber(std::uint32_t value) {
  char digits[10];
  Debug(std::string_view(digits, static_cast<std::size_t>(FormatNumber(digits, value))));
}

// Keyboard status (01h): ZF clear when a key is there.
bool KeyWaiting() {
  bool waiting;
  std::uint16_t ax = 0x0100;
  asm volatile("int $0x16\n\tsetnz %0" : "=qm"(waiting), "+a"(ax) : : "cc");
  return waiting;
}

}  // namespace

int main() {
  std::uint8_t breakFlag = 0;
  CopyFromFar(0x0040, 0x0071, &breakFlag, 1);
  int keys = 0;
  for (; KeyWaiting() && keys < 32; ++keys) Interrupt<0x16>({.ax = 0x0000});
  Dos({.ax = 0x0D00});  // disk reset: every buffer written out
  Debug("keys ");
  DebugNumber(static_cast<std::uint32_t>(keys));
  Debug(" break ");
  DebugNumber(breakFlag >> 7);
  Debug("\n");
  Interrupt<0x16>({.ax = 0x0000});
  Out(0xF4, 0);
  for (;;) asm volatile("hlt");
}
