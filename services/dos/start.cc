// Start-up of a .COM program. DOS hands it all free memory, the segment registers equal,
// and SP near the segment's end; the upper halves of the 32-bit registers are unknown.

// A .COM program needs 64 KB; with less it ends at once with 203, before any stack is used.
asm(R"(
  .section .startup, "ax"
  .globl _start
_start:
  cld
  movw %cs, %ax
  movw 2, %bx                 # the segment just past the program's memory block
  subw %ax, %bx
  cmpw $0x1000, %bx
  jb 1f
  movb $0x4a, %ah             # shrink the block to the one segment
  movw $0x1000, %bx
  int $0x21
  movl $0xfffc, %esp
  movl $__bss_start, %edi
  movl $__bss_end, %ecx
  subl %edi, %ecx
  xorl %eax, %eax
  rep stosb
  calll kelvano_dos_construct_globals
  calll main
  movb $0x4c, %ah
  int $0x21
1:
  movw $0x4ccb, %ax
  int $0x21
  .text
)");

using Constructor = void (*)();
extern "C" Constructor __init_array_start[], __init_array_end[];

extern "C" void kelvano_dos_construct_globals() {
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
}
