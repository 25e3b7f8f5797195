// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What a patch must leave in a target, derived from the programs' own tables; the bytes of
// those tables are checked by hand on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "patcher/patch_table.h"

namespace kelvano::test {

PatchTable TableOf(int variant);

struct ByteWrite {
  std::size_t at;
  std::uint8_t byte;
};

// The table's byte writes in order, placed at the target's first match.
std::vector<ByteWrite> TableWrites(std::span<const std::uint8_t> target, int variant);

// The target after the first `count` of those writes; one past the end lengthens it with
// zeros between.
std::vector<std::uint8_t> PatchedUpTo(std::vector<std::uint8_t> bytes, int variant, std::size_t count);

// The target after those from index from on: a write cut whose end landed, not its start.
std::vector<std::uint8_t> PatchedFrom(std::vector<std::uint8_t> bytes, int variant, std::size_t from);

// The target after all of them.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, int variant);

}  // namespace kelvano::test
