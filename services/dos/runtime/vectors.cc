// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/dos/runtime/vectors.h"

#include "services/dos/runtime/interrupts.h"

// DOS calls the handlers on whatever segments and stack were current. Each one that goes
// on into C++ sets DS and ES to the program's segment and clears the direction flag first.
asm(R"(
  .code16
  .text

  .globl kelvano_dos_on_divide
kelvano_dos_on_divide:
  movl $kelvano_dos_divide_callback, %ebx
  jmp 1f
  # While held, Ctrl-C is only remembered and DOS goes on with its call.
  .globl kelvano_dos_on_control_c
kelvano_dos_on_control_c:
  cmpb $0, %cs:kelvano_dos_holding
  je 4f
  movb $1, %cs:kelvano_dos_control_c_held
  iretw
4:
  movl $kelvano_dos_control_c_callback, %ebx
  jmp 1f
  .globl kelvano_dos_on_overlay
kelvano_dos_on_overlay:
  movl $kelvano_dos_overlay_callback, %ebx
1:
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %ss
  movl $0xfffc, %esp          # the callbacks never return: the whole stack is theirs
  cld
  calll *(%ebx)
2:
  hlt
  jmp 2b

  # A device failed: remember 150 + its code and make the call fail (3) where DOS allows
  # it (AH bit 3); else answer Ignore (0), and the call still fails through the number kept.
  # Abort would end the program past its exit steps, Retry may wait for ever.
  .globl kelvano_dos_on_critical_error
kelvano_dos_on_critical_error:
  pushw %ax
  movw %di, %ax
  xorb %ah, %ah
  addw $150, %ax
  movw %ax, %cs:kelvano_dos_critical_error
  popw %ax
  testb $0x08, %ah
  jz 6f
  movb $3, %al
  iretw
6:
  movb $0, %al
  iretw

  # The keyboard BIOS has just flagged the break at 0040:0071 bit 7; the program answers it
  # itself, so the flag goes at once, before a DOS call of the run can see it and answer
  # it a second time.
  .globl kelvano_dos_on_break
kelvano_dos_on_break:
  movb $1, %cs:kelvano_dos_break_seen
  pushw %ds
  pushw $0x40
  popw %ds
  andb $0x7f, 0x71
  popw %ds
  cmpb $0, %cs:kelvano_dos_holding
  je 5f
  movb $1, %cs:kelvano_dos_break_held
  iretw
5:
  pushw %bx
  movw %cs:kelvano_dos_break_flag, %bx
  testw %bx, %bx
  jz 3f
  movl $1, %cs:(%bx)
3:
  popw %bx
  iretw

  .code16gcc
)");

extern "C" {
void (*kelvano_dos_divide_callback)();
void (*kelvano_dos_control_c_callback)();
void (*kelvano_dos_overlay_callback)();
volatile std::uint16_t kelvano_dos_critical_error;
volatile int* volatile kelvano_dos_break_flag;
volatile bool kelvano_dos_holding, kelvano_dos_control_c_held, kelvano_dos_break_held;
volatile bool kelvano_dos_break_seen;
void kelvano_dos_on_divide();
void kelvano_dos_on_control_c();
void kelvano_dos_on_overlay();
void kelvano_dos_on_critical_error();
void kelvano_dos_on_break();
}

namespace kelvano::dos {

namespace {

constexpr std::uint8_t Saved[19] = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37,
                                    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};
Vector Originals[19];
bool VectorsSaved;
void (*LeavingStep)();

void SetVector(std::uint8_t number, void (*handler)()) {
  Dos({.ax = Word(0x25, number), .dx = Offset(reinterpret_cast<const void*>(handler))});  // DS: ours
}

}  // namespace

Vector GetVector(std::uint8_t number) {
  // The answer comes in ES:BX; ES goes back to ours in the same breath.
  Vector vector;
  asm volatile("int $0x21\n\tmov %%es, %[segment]\n\tpushl %%ds\n\tpopl %%es"
               : "=b"(vector.Offset), [segment] "=r"(vector.Segment)
               : "a"(Word(0x35, number))
               : "memory");
  return vector;
}

void TakeOverVectors(void (*onDivideFault)(), void (*onControlC)(), void (*onOverlayCall)()) {
  for (int i = 0; i < 19; ++i) Originals[i] = GetVector(Saved[i]);
  VectorsSaved = true;
  kelvano_dos_divide_callback = onDivideFault;
  kelvano_dos_control_c_callback = onControlC;
  kelvano_dos_overlay_callback = onOverlayCall;
  SetVector(0x00, kelvano_dos_on_divide);
  SetVector(0x23, kelvano_dos_on_control_c);
  SetVector(0x24, kelvano_dos_on_critical_error);
  SetVector(0x3F, kelvano_dos_on_overlay);
}

void CatchBreak(volatile int* flag) {
  kelvano_dos_break_flag = flag;
  SetVector(0x1B, kelvano_dos_on_break);
}

namespace {

// The keyboard BIOS flags every Ctrl-Break (bit 7 of 0040:0071) and queues a 0000 key for
// it, whatever interrupt 1Bh does; DOS acts on either when the program is gone. The program
// answered the break itself, so neither may outlive it.
void ForgetBreaks() {
  std::uint32_t flags;
  asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
  std::uint8_t flag;
  CopyFromFar(0x0040, 0x0071, &flag, 1);
  flag &= 0x7F;
  CopyToFar(&flag, 0x0040, 0x0071, 1);
  ForgetBreakKeys();
  if (flags & 0x200) asm volatile("sti" ::: "memory");  // as they were: a fault's handler runs with them off
}

}  // namespace

// The keyboard buffer: a ring of words from 0040:0080's start to its end (0040:0082), the
// next key at the head (0040:001A), the free place at the tail (0040:001C).
void ForgetBreakKeys() {
  std::uint16_t ring[4];  // head, tail; then the ring's start and end
  CopyFromFar(0x0040, 0x001A, ring, 4);
  CopyFromFar(0x0040, 0x0080, ring + 2, 4);
  if (ring[2] >= ring[3] || ring[2] < 0x1E) return;  // a BIOS that keeps no such ring
  std::uint16_t kept = ring[0];
  for (std::uint16_t at = ring[0]; at != ring[1];) {
    std::uint16_t key;
    CopyFromFar(0x0040, at, &key, 2);
    // The break's own key (0000), and Ctrl-C, which the shell would take as a break.
    if (key != 0 && (key & 0xFF) != 0x03) {
      CopyToFar(&key, 0x0040, kept, 2);
      kept = static_cast<std::uint16_t>(kept + 2 == ring[3] ? ring[2] : kept + 2);
    }
    at = static_cast<std::uint16_t>(at + 2 == ring[3] ? ring[2] : at + 2);
  }
  CopyToFar(&kept, 0x0040, 0x001C, 2);
}

void OnLeaving(void (*step)()) { LeavingStep = step; }

void RestoreVectors() {
  if (!VectorsSaved) return;
  // The break's key first: the leaving step's closes are DOS calls, which may look for it.
  if (kelvano_dos_break_seen) ForgetBreaks();
  if (LeavingStep != nullptr) LeavingStep();
  VectorsSaved = false;
  for (int i = 0; i < 19; ++i) {
    // Set vector (25h) from DS:DX, so DS is the original's segment for the one call.
    const std::uint16_t ax = Word(0x25, Saved[i]);
    asm volatile("pushl %%ds\n\tmov %[segment], %%ds\n\tint $0x21\n\tpopl %%ds"
                 :
                 : "a"(ax), "d"(Originals[i].Offset), [segment] "r"(Originals[i].Segment)
                 : "memory");
  }
}

void HoldBreaks() { kelvano_dos_holding = true; }

void ReleaseBreaks() {
  if (!kelvano_dos_holding) return;
  kelvano_dos_holding = false;
  // A Ctrl-C that DOS reported meanwhile counts as a break: shown, then the end.
  const bool broke = kelvano_dos_break_held || kelvano_dos_control_c_held;
  kelvano_dos_break_held = false;
  kelvano_dos_control_c_held = false;
  if (broke && kelvano_dos_break_flag != nullptr) *kelvano_dos_break_flag = 1;
}

std::uint16_t TakeCriticalError() {
  const std::uint16_t number = kelvano_dos_critical_error;
  kelvano_dos_critical_error = 0;
  return number;
}

}  // namespace kelvano::dos
