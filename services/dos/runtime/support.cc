// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What the compiler and the standard headers expect of a C and C++ library, for a
// freestanding DOS program: memory functions, a heap in the segment, operator new and
// delete, and the failures that the headers would throw.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <source_location>

#include "services/dos/runtime/interrupts.h"
#include "services/dos/runtime/memory.h"
#include "services/dos/runtime/vectors.h"
#include "services/run_error.h"

void (*kelvano::dos::LibraryFailure)(std::uint16_t, const std::source_location&) = nullptr;

namespace {

// The heap is a list of free chunks in address order; a neighbour that comes free merges.
// Each block handed out is preceded by the chunk it came from, so aligned blocks free alike.
struct Chunk {
  std::size_t size;  // of the whole chunk, header included
  Chunk* next;
};
constexpr std::size_t Grain = 16;
constexpr std::size_t HeaderBytes = Grain;

Chunk* FreeChunks;
bool HeapReady;

std::size_t RoundUp(std::size_t n, std::size_t grain) { return (n + grain - 1) / grain * grain; }

void PrepareHeap() {
  auto* first = reinterpret_cast<Chunk*>(__heap_start);
  first->size = kelvano::dos::HeapEnd - reinterpret_cast<std::uintptr_t>(__heap_start);
  first->next = nullptr;
  FreeChunks = first;
  HeapReady = true;
}

// The chunk that a block came from is stored just before the block.
Chunk*& OwnerOf(void* block) { return reinterpret_cast<Chunk**>(block)[-1]; }

void* Allocate(std::size_t alignment, std::size_t size) {
  if (!HeapReady) PrepareHeap();
  if (alignment < Grain) alignment = Grain;
  const std::size_t limit = kelvano::dos::HeapEnd;
  if (size > limit || alignment > limit) return nullptr;
  const std::size_t need = RoundUp(HeaderBytes + (alignment - Grain) + size, Grain);
  for (Chunk** link = &FreeChunks; *link != nullptr; link = &(*link)->next) {
    Chunk* chunk = *link;
    if (chunk->size < need) continue;
    if (chunk->size - need >= 2 * Grain) {
      auto* rest = reinterpret_cast<Chunk*>(reinterpret_cast<char*>(chunk) + need);
      rest->size = chunk->size - need;
      rest->next = chunk->next;
      chunk->size = need;
      *link = rest;
    } else {
      *link = chunk->next;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(chunk) + HeaderBytes;
    void* block = reinterpret_cast<void*>(RoundUp(start, alignment));
    OwnerOf(block) = chunk;
    return block;
  }
  return nullptr;
}

void Release(void* block) {
  if (block == nullptr) return;
  Chunk* chunk = OwnerOf(block);
  Chunk** link = &FreeChunks;
  Chunk* before = nullptr;
  while (*link != nullptr && *link < chunk) {
    before = *link;
    link = &(*link)->next;
  }
  chunk->next = *link;
  *link = chunk;
  const auto end = [](Chunk* c) { return reinterpret_cast<char*>(c) + c->size; };
  if (chunk->next != nullptr && end(chunk) == reinterpret_cast<char*>(chunk->next)) {
    chunk->size += chunk->next->size;
    chunk->next = chunk->next->next;
  }
  if (before != nullptr && end(before) == reinterpret_cast<char*>(chunk)) {
    before->size += chunk->size;
    before->next = chunk->next;
  }
}

std::new_handler NewHandler;

[[noreturn]] void Fail(kelvano::RunError number,
                       const std::source_location& where = std::source_location::current()) {
  const auto code = static_cast<std::uint16_t>(number);
  if (kelvano::dos::LibraryFailure != nullptr) kelvano::dos::LibraryFailure(code, where);
  std::_Exit(code);
}

void* AllocateOrStop(std::size_t alignment, std::size_t size) {
  for (;;) {
    if (void* block = Allocate(alignment, size == 0 ? 1 : size)) return block;
    if (NewHandler == nullptr) Fail(kelvano::RunError::HeapOverflow);
    NewHandler();
  }
}

}  // namespace

extern "C" {

// The string moves assume the direction flag clear, as the compiler does.
void* memcpy(void* to, const void* from, std::size_t count) {
  void* result = to;
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
  return result;
}

void* memmove(void* to, const void* from, std::size_t count) {
  if (to <= from || static_cast<const char*>(from) + count <= to) return memcpy(to, from, count);
  // Overlapping with the target above: copy from the last byte down.
  char* last = static_cast<char*>(to) + count - 1;
  const char* source = static_cast<const char*>(from) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(source), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, std::size_t count) {
  void* result = to;
  asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return result;
}

int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (; count != 0; --count, ++p, ++q)
    if (*p != *q) return *p < *q ? -1 : 1;
  return 0;
}

// The string instruction does in one what a C loop takes several for, byte by byte: the
// scan of the target spends most of its time here. It stops past the byte that matched,
// and counts in CX alone; no object in the one segment is as long as 64 KB, so a longer
// count (allowed where a match is sure to come first) is cut to what CX holds.
void* memchr(const void* bytes, int value, std::size_t count) {
  if (count == 0) return nullptr;
  if (count > 0xFFFF) count = 0xFFFF;
  bool found;
  asm("repne scasb" : "+D"(bytes), "+c"(count), "=@ccz"(found) : "a"(value), "m"(*static_cast<const char(*)[]>(bytes)));
  return found ? const_cast<char*>(static_cast<const char*>(bytes) - 1) : nullptr;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

void* malloc(std::size_t size) { return Allocate(Grain, size); }
void free(void* block) { Release(block); }

// Every way out of the program ends here; what it took over goes back to DOS first.
[[noreturn]] void _Exit(int status) {
  kelvano::dos::RestoreVectors();
  kelvano::dos::Dos({.ax = kelvano::dos::Word(0x4C, static_cast<std::uint8_t>(status))});
  __builtin_unreachable();
}

// What the compiler calls for 64-bit division, which a 386 has no instruction for. Every
// division of a file size or a count comes here (the host's results are 64-bit), one at
// least per block read: a divisor that fits in 32 bits takes two of the processor's own
// divides, high half then low, where a bit at a time would take 64 rounds.
std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  if (divisor == 0) {
    volatile std::uint32_t zero = 0;
    return static_cast<std::uint32_t>(dividend) / zero;  // the processor's divide fault, as for 32 bits
  }
  if (divisor >> 32 == 0) {
    const auto by = static_cast<std::uint32_t>(divisor);
    const auto high = static_cast<std::uint32_t>(dividend >> 32);
    // DIV takes EDX:EAX, the remainder of the high half above the low half, which C cannot
    // say in 32 bits; as that remainder is below the divisor, the quotient fits.
    std::uint32_t low, remainder = high % by;
    asm("divl %[by]" : "=a"(low), "+d"(remainder) : "a"(static_cast<std::uint32_t>(dividend)), [by] "rm"(by) : "cc");
    return std::uint64_t{high / by} << 32 | low;
  }
  std::uint64_t quotient = 0, remainder = 0;
  for (int bit = 63; bit >= 0; --bit) {
    remainder = remainder << 1 | (dividend >> bit & 1);
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  return quotient;
}

std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) {
  const bool negative = (dividend < 0) != (divisor < 0);
  const std::uint64_t a = dividend < 0 ? 0 - static_cast<std::uint64_t>(dividend) : static_cast<std::uint64_t>(dividend);
  const std::uint64_t b = divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
  const std::uint64_t quotient = __udivdi3(a, b);
  return static_cast<std::int64_t>(negative ? 0 - quotient : quotient);
}

// Nothing is destroyed at the end: the program leaves through DOS at once, as after _Exit.
void* __dso_handle;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

}  // extern "C"

std::new_handler std::set_new_handler(std::new_handler handler) noexcept {
  const std::new_handler previous = NewHandler;
  NewHandler = handler;
  return previous;
}

void* operator new(std::size_t size) { return AllocateOrStop(Grain, size); }
void* operator new[](std::size_t size) { return AllocateOrStop(Grain, size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrStop(static_cast<std::size_t>(alignment), size);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrStop(static_cast<std::size_t>(alignment), size);
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }

// With exceptions off the headers still call these; each ends the run with the number
// that fits the failure.
namespace std {
[[noreturn]] void __throw_bad_alloc() { Fail(kelvano::RunError::HeapOverflow); }
[[noreturn]] void __throw_bad_array_new_length() { Fail(kelvano::RunError::HeapOverflow); }
[[noreturn]] void __throw_length_error(const char*) { Fail(kelvano::RunError::HeapOverflow); }
[[noreturn]] void __throw_out_of_range(const char*) { Fail(kelvano::RunError::RangeCheck); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { Fail(kelvano::RunError::RangeCheck); }
[[noreturn]] void __throw_logic_error(const char*) { Fail(kelvano::RunError::RangeCheck); }
[[noreturn]] void __throw_bad_function_call() { Fail(kelvano::RunError::RangeCheck); }
}  // namespace std
