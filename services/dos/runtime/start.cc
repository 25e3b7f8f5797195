// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Start-up of a .COM program. DOS hands it all free memory, the segment registers equal,
// and SP near the segment's end; the upper halves of the 32-bit registers are unknown.

// Everything up to the first 32-bit instruction is 8086 code, so that an older processor
// gets a line that says why, instead of an invalid-opcode trap that nobody answers. A .COM
// program needs 64 KB; with less it says so and ends with 203, before any stack is used.
#include "services/dos/runtime/memory.h"

asm(R"(
  .section .startup, "ax"
  .code16
  .globl _start
_start:
  cld
  # FLAGS bits 12 to 15 are always set on an 8086 or 80186 and always clear on a 286 in
  # real mode; only a 386 or later keeps what is put there.
  pushfw
  popw %cx
  movw %cx, %ax
  andw $0x0fff, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  andw $0xf000, %ax
  cmpw $0xf000, %ax
  je 2f
  movw %cx, %ax
  orw $0x7000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  pushw %cx
  popfw
  testw $0x7000, %ax
  jz 2f
  movw %cs, %ax
  movw 2, %bx                 # the segment just past the program's memory block
  subw %ax, %bx
  cmpw $0x1000, %bx
  jb 1f
  movb $0x4a, %ah             # shrink the block to the one segment
  movw $0x1000, %bx
  int $0x21
  .code16gcc
  movl $0xfffc, %esp
  movl $__bss_start, %edi
  movl $__bss_end, %ecx
  subl %edi, %ecx
  xorl %eax, %eax
  rep stosb
  calll kelvano_dos_construct_globals
  calll kelvano_dos_split_arguments    # argc in EAX, argv in kelvano_dos_argv
  pushl $kelvano_dos_argv
  pushl %eax
  calll main
  movb $0x4c, %ah
  int $0x21
  .code16
1:
  movw $kelvano_dos_no_memory, %dx
  movw $kelvano_dos_no_memory_end - kelvano_dos_no_memory, %cx
  movb $203, %al
  jmp 3f
2:
  movw $kelvano_dos_needs_386, %dx
  movw $kelvano_dos_needs_386_end - kelvano_dos_needs_386, %cx
  movb $1, %al
3:
  pushw %ax
  movw $2, %bx                # standard error: it shows even when the output is redirected
  movb $0x40, %ah
  int $0x21
  popw %ax
  movb $0x4c, %ah
  int $0x21
kelvano_dos_needs_386:
  .ascii "This program needs a 386 or later processor.\r\n"
kelvano_dos_needs_386_end:
kelvano_dos_no_memory:
  .ascii "Not enough memory: this program needs 64 KB free.\r\n"
kelvano_dos_no_memory_end:
  .code16gcc
  .text
)");

// The heap's end, for the linker script's check that the heap keeps its room.
[[gnu::used]] static void kelvano_dos_publish_heap_end() {
  asm(".globl __heap_end\n\t.set __heap_end, %c0" : : "i"(kelvano::dos::HeapEnd));
}

using Constructor = void (*)();
extern "C" Constructor __init_array_start[], __init_array_end[];

extern "C" void kelvano_dos_construct_globals() {
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
}

// main's arguments: the words of the command line in the program segment prefix (at most
// 127 bytes at 81h), split at blanks; argv[0] is empty, as DOS keeps no name there.
constexpr int MostArguments = 64;
extern "C" {
char* kelvano_dos_argv[MostArguments + 2];
char kelvano_dos_tail[128];
char kelvano_dos_no_name[1];

int kelvano_dos_split_arguments() {
  unsigned at = 0x80;
  asm("" : "+r"(at));  // a fixed address that the compiler must not judge as an object
  const char* prefix = reinterpret_cast<const char*>(at);
  const unsigned length = static_cast<unsigned char>(prefix[0]) & 0x7F;
  int argc = 0;
  kelvano_dos_argv[argc++] = kelvano_dos_no_name;
  bool inWord = false;
  for (unsigned i = 0; i < length; ++i) {
    const char c = prefix[1 + i];
    const bool blank = c == ' ' || c == '\t' || c == '\r';
    kelvano_dos_tail[i] = blank ? '\0' : c;
    if (!blank && !inWord && argc <= MostArguments) kelvano_dos_argv[argc++] = &kelvano_dos_tail[i];
    inWord = !blank;
  }
  kelvano_dos_argv[argc] = nullptr;
  return argc;
}
}
