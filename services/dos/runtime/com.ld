/* SPDX-FileCopyrightText: 2026 Kelvano team */
/* SPDX-License-Identifier: MIT */

/* A .COM program: one segment, loaded at offset 100h after the program segment prefix.
   The file holds code and data; the zeroed data, the heap and the stack follow it. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS {
  . = 0x100;
  .text : { KEEP(*(.startup)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array))
    __init_array_end = .;
  }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __heap_start = .;
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) }
}
/* The stack at the top of the segment ends the heap (__heap_end, from start.cc and memory.h): room for the
   2 KB block and some text. */
ASSERT(__heap_start <= __heap_end - 0x1000, "the program leaves too little heap in its segment")
