// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// BREAKIN CALL N KIND PROGRAM [WORDS]: runs PROGRAM (a full name, as T:\X.COM) with WORDS as
// its command line, and makes a break happen during its Nth DOS call CALL on a file (a
// handle of 5 or more), right before DOS serves it; ends with PROGRAM's exit status.
//   CALL  read (3Fh) or write (40h)
//   KIND  break: as the keyboard BIOS answers Ctrl-Break (the break flag at 0040:0071 set,
//         a 0000 key queued, interrupt 1Bh), with a key typed ahead ("k") queued before it;
//         ctrlc: as DOS answers a Ctrl-C that it notices with BREAK ON (interrupt 23h;
//         DOS's own "^C" on the screen is not made)
// So DOSBox, whose DOS notices no Ctrl-C and has no keyboard to type on here, meets both.
// Ends with status 1 when it cannot read its words or start PROGRAM.

#include <cstdint>
#include <string_view>

#include "services/dos/runtime/vectors.h"
#include "tests/dos/dos_tool.h"

asm(R"(
  .code16
  .text
kelvano_break_in_on_dos:
  cmpb %cs:kelvano_break_in_function, %ah
  jne 2f
  cmpw $5, %bx
  jb 2f
  decw %cs:kelvano_break_in_countdown
  jnz 2f
  cmpb $0, %cs:kelvano_break_in_control_c
  jne 1f
  pushw %ax
  pushw %cx
  pushw %ds
  pushw $0x40
  popw %ds
  orb $0x80, 0x71
  popw %ds
  movw $0x0500, %ax
  movw $0x256b, %cx           # "k", typed ahead
  int $0x16
  movw $0x0500, %ax
  xorw %cx, %cx               # the break's own key
  int $0x16
  popw %cx
  popw %ax
  int $0x1b
  jmp 2f
1:
  int $0x23
2:
  ljmpw *%cs:kelvano_break_in_dos
  .code16gcc
)");

extern "C" {
volatile std::uint8_t kelvano_break_in_function;
volatile std::uint16_t kelvano_break_in_countdown;
volatile std::uint8_t kelvano_break_in_control_c;
kelvano::dos::Vector kelvano_break_in_dos;
void kelvano_break_in_on_dos();
}

namespace {

using namespace kelvano::dos;

void SetDosVector(const Vector& vector) {
  asm volatile("cli" ::: "memory");
  CopyToFar(&vector, 0, 0x21 * 4, sizeof vector);
  asm volatile("sti" ::: "memory");
}

void Hook() { SetDosVector({Offset(reinterpret_cast<const void*>(kelvano_break_in_on_dos)), ProgramSegment()}); }
void Unhook() { SetDosVector(kelvano_break_in_dos); }

}  // namespace

int main() {
  std::string_view tail = CommandTail();
  const std::string_view call = NextWord(tail);
  const std::uint32_t count = DecimalNumber(NextWord(tail));
  const std::string_view kind = NextWord(tail);
  const std::string_view program = NextWord(tail);
  if ((call != "read" && call != "write") || count == 0 || count > 0xFFFF || (kind != "break" && kind != "ctrlc"))
    Exit(1);
  kelvano_break_in_function = call == "read" ? 0x3F : 0x40;
  kelvano_break_in_countdown = static_cast<std::uint16_t>(count);
  kelvano_break_in_control_c = kind == "ctrlc";
  kelvano_break_in_dos = GetVector(0x21);
  return RunProgram(program, tail, Hook, Unhook);
}
