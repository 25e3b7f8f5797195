// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Any input stream through the key decoder, key after key. The first byte chooses how the
// stream reads: with its low bit set, FFh stands for a pause in which nothing came.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "services/keys.h"

namespace {

// Far more than any key sequence we know; a decoder asking for more would never end.
constexpr int MaxReadsPerKey = 64;
constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t Pause = 0xFF;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool pauses = (data[0] & 1) != 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  std::size_t pos = 0;
  while (pos < input.size()) {
    const std::uint8_t first = input[pos++];
    if (pauses && first == Pause) continue;
    int reads = 0;
    bool nothingCame = false;
    bool firstReadFailed = false;
    const kelvano::NextByte next = [&](int waitMs) {
      if (nothingCame) Broken("asked again after nothing came");
      if (++reads > MaxReadsPerKey) Broken("a key without end");
      if (waitMs < 0 || waitMs > kelvano::EscapeWaitMs) Broken("a wait without limit");
      if (pos >= input.size() || (pauses && input[pos] == Pause)) {
        if (pos < input.size()) ++pos;
        nothingCame = true;
        firstReadFailed = reads == 1;
        return -1;
      }
      return static_cast<int>(input[pos++]);
    };
    const kelvano::KeyPress key = kelvano::DecodeKey(first, next);
    if (key.Code != 0 && key.ScanCode != 0) Broken("a scan code beside a character");
    if (first != Esc) {
      const std::uint8_t expected = first == 0x7F ? 0x08 : first;
      if (reads != 0) Broken("a plain key took more bytes");
      if (key.Code != expected || key.ScanCode != 0) Broken("a plain key changed");
    } else if (key.Code != 0) {
      if (key.Code != Esc || !firstReadFailed) Broken("Esc read as a character though more followed");
    }
  }
  return 0;
}
