// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// RTPROBE: exercises the DOS runtime from inside the emulator. The first word picks a case:
//   checks     start-up, memory functions, heap, strings and 64-bit arithmetic; prints
//              "ok", or the first failed check and ends with status 1
//   nomemory   allocates until the heap is full
//   toolong    asks a string for more than it can hold
//   status N   ends with status N
//   keys N     reads N keys through the BIOS and shows each as "CC:SS" (character, scan code)
// A failure of the library prints "failure stop NNN" and ends with NNN as the status,
// through the hook that the program's frame sets in the program.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "services/dos/runtime/memory.h"
#include "tests/dos/dos_tool.h"

namespace {

using kelvano::dos::Exit;
using kelvano::dos::Print;

int ZeroAtStart[64];

// Set by a constructor that runs before main, from a value the compiler cannot fold.
struct Constructed {
  std::string text;
  Constructed() : text(kelvano::dos::CommandTail().substr(0, 1)) {}
};
Constructed AtStart;

void Check(bool ok, std::string_view what) {
  if (ok) return;
  Print("failed: ");
  Print(what);
  Print("\r\n");
  Exit(1);
}

// Keeps the compiler from folding a call into its known result.
template <typename T>
T* Opaque(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}

void CheckStartUp() {
  bool zero = true;
  for (const int v : ZeroAtStart) zero = zero && v == 0;
  Check(zero, "zeroed data");
  Check(AtStart.text == "c", "global constructor");
}

void CheckMemoryFunctions() {
  char bytes[16];
  std::memcpy(Opaque(bytes), "0123456789abcdef", 16);
  std::memmove(Opaque(bytes) + 2, bytes, 8);  // target above, overlapping
  Check(std::memcmp(bytes, "0101234567abcdef", 16) == 0, "memmove up");
  std::memmove(Opaque(bytes), bytes + 3, 8);  // target below, overlapping
  Check(std::memcmp(bytes, "1234567a67abcdef", 16) == 0, "memmove down");
  std::memset(Opaque(bytes) + 4, 'x', 3);
  Check(std::memcmp(bytes, "1234xxxa67abcdef", 16) == 0, "memset");
  Check(std::memcmp(Opaque(bytes), "1234xxxa", 8) == 0 && std::memcmp(Opaque(bytes), "1234xxy", 7) < 0 &&
            std::memcmp(Opaque(bytes), "1234xxw", 7) > 0,
        "memcmp");
  Check(std::strlen(Opaque("four")) == 4 && std::strlen(Opaque("")) == 0, "strlen");
  // memchr: the first of two, the last byte, none within the count, a count of 0, and a
  // count beyond any object where the byte comes first.
  const char* text = Opaque("abcabc");
  std::size_t most = 0x10001;  // past 64 KB, where the low 16 bits alone would say 1
  asm volatile("" : "+r"(most));
  Check(std::memchr(text, 'b', 6) == text + 1 && std::memchr(text, 'c', 6) == text + 2 &&
            std::memchr(text + 3, 'c', 3) == text + 5 && std::memchr(text, 'c', 2) == nullptr &&
            std::memchr(text, 'a', 0) == nullptr && std::memchr(text, 'a' + 256, 1) == text &&
            std::memchr(text, 'c', most) == text + 2,
        "memchr");
}

void CheckHeap() {
  void* a = std::malloc(100);
  void* b = std::malloc(100);
  void* c = std::malloc(100);
  Check(a != nullptr && b != nullptr && c != nullptr && a != b && b != c, "three blocks");
  std::memset(a, 1, 100);
  std::memset(b, 2, 100);
  std::memset(c, 3, 100);
  std::free(b);
  Check(std::malloc(100) == b, "a freed block is used again");
  Check(static_cast<unsigned char*>(a)[99] == 1 && static_cast<unsigned char*>(c)[0] == 3, "neighbours kept");

  auto* line = static_cast<std::uint8_t*>(::operator new(2048, std::align_val_t{64}));
  Check(reinterpret_cast<std::uintptr_t>(line) % 64 == 0, "aligned block");
  std::memset(line, 4, 2048);
  Check(static_cast<unsigned char*>(c)[99] == 3, "aligned block apart");
  ::operator delete(line, std::align_val_t{64});
  std::free(a);
  std::free(b);
  std::free(c);

  // With everything given back the pieces have merged: almost the whole heap is one block.
  const std::size_t heap = kelvano::dos::HeapEnd - reinterpret_cast<std::uintptr_t>(__heap_start);
  void* whole = std::malloc(heap - 64 - AtStart.text.capacity());
  Check(whole != nullptr, "freed blocks merge");
  std::free(whole);
  Check(std::malloc(heap) == nullptr, "no block larger than the heap");
}

// The 64-bit helpers that a 386 lacks an instruction for.
void CheckWideArithmetic() {
  std::int64_t a = -1'000'000'000'007, b = 1'000;
  std::uint64_t bits = std::uint64_t{1} << 40;
  asm volatile("" : "+m"(a), "+m"(b), "+m"(bits));
  Check(a / b == -1'000'000'000 && a / -b == 1'000'000'000 && -a / -b == -1'000'000'000, "64-bit division");
  Check(static_cast<std::uint64_t>(-a) / 3 == 333'333'333'335u, "64-bit unsigned division");
  // A high half above the divisor, and a divisor of more than 32 bits.
  std::uint64_t all = ~std::uint64_t{0}, wide = (std::uint64_t{1} << 33) + 1;
  asm volatile("" : "+m"(all), "+m"(wide));
  Check(all / 3 == 0x5555'5555'5555'5555u && all / 0xFFFF'FFFFu == 0x1'0000'0001u && all / wide == 0x7FFF'FFFFu,
        "64-bit division by wide divisors");
  Check(__builtin_ctzll(bits) == 40 && __builtin_ctzll(bits | 8) == 3, "64-bit trailing zeros");
}

void CheckStrings() {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "0123456789";
  Check(text.size() == 300 && text[299] == '9' && text.substr(150, 3) == "012", "long string");
}

void ShowFailureStop(std::uint16_t number, const std::source_location&) {
  char line[] = "failure stop NNN\r\n";
  line[13] = static_cast<char>('0' + number / 100 % 10);
  line[14] = static_cast<char>('0' + number / 10 % 10);
  line[15] = static_cast<char>('0' + number % 10);
  Print(line);
  Exit(static_cast<std::uint8_t>(number));
}

int Number(std::string_view digits) {
  int value = 0;
  for (const char d : digits) value = value * 10 + (d - '0');
  return value;
}

void ShowKeys(int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint16_t key = kelvano::dos::Interrupt<0x16>({.ax = 0x0000}).ax;
    kelvano::dos::PrintKey(static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>(key >> 8));
  }
  Print("\r\n");
}

}  // namespace

int main() {
  kelvano::dos::LibraryFailure = ShowFailureStop;
  std::string_view tail = kelvano::dos::CommandTail();
  const std::string_view which = kelvano::dos::NextWord(tail);
  if (which == "checks") {
    CheckStartUp();
    CheckMemoryFunctions();
    CheckHeap();
    CheckStrings();
    CheckWideArithmetic();
    Print("ok\r\n");
    return 0;
  }
  if (which == "nomemory") {
    for (;;) *Opaque(new char[1000]) = 1;
  }
  if (which == "toolong") {
    std::string text;
    text.reserve(text.max_size() + 1);
  }
  if (which == "status") return Number(kelvano::dos::NextWord(tail));
  if (which == "keys") {
    ShowKeys(Number(kelvano::dos::NextWord(tail)));
    return 0;
  }
  Print("which case?\r\n");
  return 1;
}
