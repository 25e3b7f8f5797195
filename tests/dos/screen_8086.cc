// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// SCR8086: writes the text screen to SCREEN.TXT, 25 lines of 80 characters with CR LF after
// each, like SCRDUMP but without the cursor and in 8086 code only, so that it runs on the
// processors that the programs refuse. It links no runtime; ends with status 1 when the
// file cannot be written.
asm(R"(
  .section .startup, "ax"
  .code16
  .globl _start
_start:
  cld
  movw $0xb800, %ax
  movw %ax, %ds
  xorw %si, %si
  movw $kelvano_screen_lines, %di
  movw $25, %dx
1:
  movw $80, %cx
2:
  lodsw                       # the character in AL, its attribute in AH
  stosb
  loop 2b
  movw $0x0a0d, %ax
  stosw
  decw %dx
  jnz 1b
  pushw %cs
  popw %ds
  movw $0x3c00, %ax           # create the file
  xorw %cx, %cx
  movw $kelvano_screen_name, %dx
  int $0x21
  jc 3f
  movw %ax, %bx
  movw $0x4000, %ax
  movw $25 * 82, %cx
  movw $kelvano_screen_lines, %dx
  int $0x21
  jc 3f
  movb $0x3e, %ah
  int $0x21
  movw $0x4c00, %ax
  int $0x21
3:
  movw $0x4c01, %ax
  int $0x21
kelvano_screen_name:
  .asciz "SCREEN.TXT"
  .bss
kelvano_screen_lines:
  .skip 25 * 82
  .code16gcc
)");
