// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The program's one segment: code and data, then the heap, then the stack at the top.
#pragma once

#include <cstdint>
#include <source_location>

extern "C" char __heap_start[];  // from the linker script: past the zeroed data

namespace kelvano::dos {

// The deepest run measured (a failed put-back on a full disk that gives a 40-column screen
// back, on FreeDOS) uses 5404 bytes of it; a third more is 7206, and this leaves 7424.
// To measure again: KELVANO_DOS_STACK_LOG=FILE and the DOS end-to-end tests (ctest -R
// '^(Dos/HostsAgree|Emulator/Dos|FreeDos)' in the Linux build of tools/dos-tests.sh) start
// each DOS run through STACKLOW (tests/dos/stack_low.cc), which adds each run's deepest
// stack to FILE.
inline constexpr std::uint32_t StackBytes = 7424;
inline constexpr std::uint32_t HeapEnd = 0x10000 - StackBytes;

// Where the library ends the run when it fails it (no memory without a new handler, a
// length or an index that the standard headers check), set by whoever runs the program.
// Unset, or should it return, the run ends with the number as its status.
extern void (*LibraryFailure)(std::uint16_t number, const std::source_location& where);

}  // namespace kelvano::dos
