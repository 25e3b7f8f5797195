// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The program's one segment: code and data, then the heap, then the stack at the top.
#pragma once

#include <cstdint>
#include <source_location>

extern "C" char __heap_start[];  // from the linker script: past the zeroed data

namespace kelvano::dos {

// The deepest run measured (a failed put-back that gives a 40-column screen back) uses
// 5.4 KB of it.
inline constexpr std::uint32_t StackBytes = 10 * 1024;
inline constexpr std::uint32_t HeapEnd = 0x10000 - StackBytes;

// Where the library ends the run when it fails it (no memory without a new handler, a
// length or an index that the standard headers check), set by whoever runs the program.
// Unset, or should it return, the run ends with the number as its status.
extern void (*LibraryFailure)(std::uint16_t number, const std::source_location& where);

}  // namespace kelvano::dos
