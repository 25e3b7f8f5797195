// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Calls into DOS and the BIOS through software interrupts, for code built with g++ -m16.
// Every pointer is an offset into the program's one segment (CS = DS = ES = SS).
#pragma once

#include <cstdint>

namespace kelvano::dos {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  bool carry = false;  // set by DOS on failure; then ax holds the error number
};

inline constexpr std::uint16_t Word(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>(high << 8 | low);
}
inline constexpr std::uint16_t Offset(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// ES and BP come back as they were: some BIOS services return a pointer in them. The carry
// is taken after the pops (which keep the flags), as its operand may sit on the stack.
template <std::uint8_t Number>
inline Registers Interrupt(Registers r) {
  asm volatile("pushl %%es\n\tpushl %%ebp\n\tint %[number]\n\tpopl %%ebp\n\tpopl %%es\n\tsetc %[carry]"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                 [carry] "=qm"(r.carry)
               : [number] "i"(Number)
               : "memory", "cc");
  return r;
}

inline Registers Dos(Registers r) { return Interrupt<0x21>(r); }

// The segment that the program runs in.
inline std::uint16_t ProgramSegment() {
  std::uint16_t segment;
  asm volatile("mov %%cs, %0" : "=r"(segment));
  return segment;
}

// Copies count bytes from segment:offset (video memory, the BIOS data area) into the
// program's segment.
// The counts and offsets are zero-extended, so that the string move is right whichever
// address size the assembler picks for it.
inline void CopyFromFar(std::uint16_t segment, std::uint16_t offset, void* to, std::uint16_t count) {
  std::uint32_t source = offset, length = count;
  asm volatile(
      "pushl %%ds\n\t"
      "mov %[segment], %%ds\n\t"
      "rep movsb\n\t"
      "popl %%ds"
      : "+S"(source), "+D"(to), "+c"(length)
      : [segment] "r"(segment)
      : "memory");
}

inline void CopyToFar(const void* from, std::uint16_t segment, std::uint16_t offset, std::uint16_t count) {
  std::uint32_t target = offset, length = count;
  asm volatile(
      "pushl %%es\n\t"
      "mov %[segment], %%es\n\t"
      "rep movsb\n\t"
      "popl %%es"
      : "+S"(from), "+D"(target), "+c"(length)
      : [segment] "r"(segment)
      : "memory");
}

}  // namespace kelvano::dos
