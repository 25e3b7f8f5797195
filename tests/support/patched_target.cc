// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/patched_target.h"

#include <utility>

#include "support/scan_model.h"

namespace kelvano::test {

PatchTable TableOf(int variant) { return variant == 1 ? PatchTable(tables::Variant1) : PatchTable(tables::Variant2); }

std::vector<ByteWrite> TableWrites(std::span<const std::uint8_t> target, int variant) {
  const std::int32_t anchor = ModelScan(target).offsets.at(0);
  std::vector<ByteWrite> writes;
  for (const PatchRecord& record : TableOf(variant)) {
    std::size_t at = static_cast<std::size_t>(anchor + record.Delta);
    for (const std::uint8_t byte : record.Bytes) writes.push_back({at++, byte});
  }
  return writes;
}

std::vector<std::uint8_t> PatchedUpTo(std::vector<std::uint8_t> bytes, int variant, std::size_t count) {
  if (count == 0) return bytes;  // a target with no match has nothing to place the table at
  const std::vector<ByteWrite> writes = TableWrites(bytes, variant);
  for (std::size_t i = 0; i < count; ++i) {
    const ByteWrite write = writes.at(i);
    if (write.at >= bytes.size()) bytes.resize(write.at + 1, 0);
    bytes[write.at] = write.byte;
  }
  return bytes;
}

std::vector<std::uint8_t> PatchedFrom(std::vector<std::uint8_t> bytes, int variant, std::size_t from) {
  const std::vector<ByteWrite> writes = TableWrites(bytes, variant);
  for (std::size_t i = from; i < writes.size(); ++i) bytes.at(writes[i].at) = writes[i].byte;
  return bytes;
}

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, int variant) {
  const std::size_t count = TableWrites(bytes, variant).size();
  return PatchedUpTo(std::move(bytes), variant, count);
}

}  // namespace kelvano::test
