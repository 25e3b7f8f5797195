// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "patcher/patch_table.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvano {
namespace {

using Image = std::map<int, std::uint8_t>;  // offset from the anchor -> byte written

Image Apply(PatchTable table) {
  Image image;
  for (const PatchRecord& record : table)
    for (std::size_t i = 0; i < record.Bytes.size(); ++i)
      EXPECT_TRUE(image.emplace(record.Delta + static_cast<int>(i), record.Bytes[i]).second)
          << "records overlap at +" << std::hex << record.Delta + i;
  return image;
}

// The bytes each variant must leave, written out once more by hand.
Image Expected(int variant) {
  Image image = {{0x1B, 0x00}, {0x55, 0x0E}};
  const std::uint8_t first[] = {0x50, 0xB8, 0x00, 0x01, 0xCD, 0x66, 0x58, 0x90};
  const std::uint8_t second[] = {0x50, 0x31, 0xC0, 0xCD, 0x66, 0x58, 0x90, 0x90};
  for (int i = 0; i < 8; ++i) image[0x64 + i] = first[i], image[0xFF + i] = second[i];
  if (variant == 1) {
    const std::uint8_t tail[] = {0x0D, 0x31, 0xC0, 0xEB, 0x18, 0x90, 0x90,
                                 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
    image[0x299] = 0x03;
    for (int i = 0; i < 14; ++i) image[0x29B + i] = tail[i];
  } else {
    const std::uint8_t tail[] = {0x02, 0x74, 0x03, 0xA0, 0xA5, 0x2B, 0x0A, 0xC0,
                                 0x74, 0x15, 0x8B, 0x4E, 0x06, 0x83, 0xE1, 0x03};
    for (int i = 0; i < 16; ++i) image[0x299 + i] = tail[i];
  }
  return image;
}

TEST(PatchTables, EachVariantWritesItsBytes) {
  struct Case {
    int variant;
    PatchTable table;
    std::size_t records, bytes;
  } cases[] = {{1, tables::Variant1, 6, 33}, {2, tables::Variant2, 5, 34}};
  for (const Case& c : cases) {
    const Image image = Apply(c.table);
    EXPECT_EQ(image, Expected(c.variant)) << "variant " << c.variant;
    EXPECT_EQ(c.table.size(), c.records);
    EXPECT_EQ(image.size(), c.bytes);
    EXPECT_EQ(image.begin()->first, 0x1B);
    EXPECT_EQ(image.rbegin()->first, 0x2A8);
    std::int32_t previous = -1;
    for (const PatchRecord& record : c.table) {
      EXPECT_GT(record.Delta, previous) << "records out of order";
      EXPECT_GE(record.Bytes.size(), 1u);
      EXPECT_LE(record.Bytes.size(), 16u);
      previous = record.Delta;
    }
  }
}

TEST(PatchTables, ThisBuildCarriesTheFirstVariant) {
  EXPECT_EQ(BuildPatchTable.data(), tables::Variant1);
}

}  // namespace
}  // namespace kelvano
