// The program's one segment: code and data, then the heap, then the stack at the top.
#pragma once

#include <cstdint>

extern "C" char __heap_start[];  // from the linker script: past the zeroed data

namespace kelvano::dos {

inline constexpr std::uint32_t StackBytes = 12 * 1024;
inline constexpr std::uint32_t HeapEnd = 0x10000 - StackBytes;

}  // namespace kelvano::dos
