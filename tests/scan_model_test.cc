// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Checks the reference scan model and the target generators against
// hand-worked results, before anything else is compared with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scan_model.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Offsets = std::vector<std::int32_t>;

Offsets EveryNth(int count, std::int32_t stride) {
  Offsets out;
  for (int i = 0; i < count; ++i) out.push_back(i * stride);
  return out;
}

bool ContainsSignature(const Bytes& bytes) {
  return std::search(bytes.begin(), bytes.end(), std::begin(kSignature), std::end(kSignature)) !=
         bytes.end();
}

struct HandCase {
  std::string name;
  Bytes bytes;
  Offsets offsets;
  int count;
  int totalMatches;
  int passes;
  int dots;
  bool recognised;
  std::int64_t endPos;
  std::uint8_t lastByte;
};

TEST(ScanModel, HandWorkedCases) {
  const std::vector<HandCase> cases = {
      {"empty", {}, {}, 0, 0, 0, 0, false, 0, 0},
      {"signature_only", {0xBA, 0x01, 0x02}, {0}, 1, 1, 1, 1, false, 3, 0x02},
      // A failed byte is consumed, so none of these back up onto the real signature.
      {"ba_ba_01_02", {0xBA, 0xBA, 0x01, 0x02}, {}, 0, 0, 3, 3, false, 4, 0x02},
      {"ba_01_ba_01_02", {0xBA, 0x01, 0xBA, 0x01, 0x02}, {}, 0, 0, 3, 3, false, 5, 0x02},
      {"ba_ba_ba_01_02", {0xBA, 0xBA, 0xBA, 0x01, 0x02}, {2}, 1, 1, 2, 2, false, 5, 0x02},
      {"ba_01_ba_ba_01_02", {0xBA, 0x01, 0xBA, 0xBA, 0x01, 0x02}, {3}, 1, 1, 2, 2, false, 6, 0x02},
      // Reads past the end see 0, end the pass without a match and count in the position.
      {"lone_ba", {0xBA}, {}, 0, 0, 1, 1, false, 2, 0x00},
      {"ends_ba", {0x00, 0xBA}, {}, 0, 0, 2, 2, false, 3, 0x00},
      {"ends_ba_01", {0x00, 0xBA, 0x01}, {}, 0, 0, 2, 2, false, 4, 0x00},
      {"ends_ba_01_02", {0x00, 0xBA, 0x01, 0x02}, {1}, 1, 1, 2, 2, false, 4, 0x02},
      {"repeated_3", RepeatedPattern(3), {0, 103, 206}, 3, 3, 303, 37, false, 309, 0x00},
      {"repeated_4", RepeatedPattern(4), {0, 103, 206, 309}, 4, 4, 404, 36, true, 412, 0x00},
      {"repeated_5", RepeatedPattern(5), {0, 103, 206, 309, 412}, 5, 5, 505, 38, false, 515, 0x00},
      {"repeated_101", RepeatedPattern(101), EveryNth(101, 103), 101, 101, 10201, 39, false, 10403, 0x00},
      {"repeated_102", RepeatedPattern(102), EveryNth(101, 103), 101, 102, 10302, 39, false, 10506, 0x00},
      {"repeated_150", RepeatedPattern(150), EveryNth(101, 103), 101, 150, 15150, 39, false, 15450, 0x00},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanResult r = ModelScan(c.bytes);
    EXPECT_EQ(r.offsets, c.offsets);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.totalMatches, c.totalMatches);
    EXPECT_EQ(r.passes, c.passes);
    EXPECT_EQ(r.dots, c.dots);
    EXPECT_EQ(r.recognised, c.recognised);
    EXPECT_EQ(r.endPos, c.endPos);
    EXPECT_EQ(r.lastByte, c.lastByte);
  }
}

TEST(ScanModel, RunsOfBaBeforeTheTailMatchOnlyWhenOdd) {
  struct Case {
    std::size_t run;
    Offsets offsets;
  };
  const std::vector<Case> cases = {
      {1, {0}}, {2, {}}, {3, {2}}, {4, {}}, {5, {4}}, {6, {}}, {7, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    Bytes bytes(c.run, 0xBA);
    bytes.push_back(0x01);
    bytes.push_back(0x02);
    EXPECT_EQ(ModelScan(bytes).offsets, c.offsets);
  }
}

TEST(ScanModel, DotsForFilesWithoutBa) {
  struct Case {
    std::size_t size;
    int dots;
  };
  const std::vector<Case> cases = {
      {1, 1}, {39, 39}, {40, 20}, {80, 26}, {120, 30}, {1520, 38}, {1521, 39}, {5000, 39}, {100000, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const ScanResult r = ModelScan(Bytes(c.size, 0x00));
    EXPECT_EQ(r.passes, static_cast<int>(c.size));
    EXPECT_EQ(r.dots, c.dots);
  }
}

TEST(ScanModel, NeverMoreThan39DotsAtAnySize) {
  for (std::size_t size = 0; size <= 6000; ++size) {
    const ScanResult r = ModelScan(Bytes(size, 0x00));
    ASSERT_LE(r.dots, kMaxDots) << "size " << size;
    // Every BA-free file from 1521 bytes on fills the whole progress line.
    if (size >= 1521) {
      ASSERT_EQ(r.dots, kMaxDots) << "size " << size;
    }
  }
  for (std::size_t size : {65535u, 65536u, 1u << 20, (1u << 20) + 39}) {
    EXPECT_EQ(ModelScan(Bytes(size, 0x00)).dots, kMaxDots) << "size " << size;
  }
}

TEST(ScanModel, DotTimeline) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::size_t dots;
    DotEvent first;
    DotEvent last;
  };
  const std::vector<Case> cases = {
      {"signature_only", {0xBA, 0x01, 0x02}, 1, {1, 0}, {1, 0}},
      // Dots are written before the byte is examined, so a trap's pass still gets one.
      {"ba_ba_01_02", {0xBA, 0xBA, 0x01, 0x02}, 3, {1, 0}, {3, 3}},
      {"ba_ba_ba_01_02", {0xBA, 0xBA, 0xBA, 0x01, 0x02}, 2, {1, 0}, {2, 2}},
      {"zeros_40", Bytes(40, 0x00), 20, {2, 1}, {40, 39}},
      // Pass k (2..101) takes offset k+1; each later block of 101 passes is 103 bytes on.
      {"repeated_4", RepeatedPattern(4), 36, {11, 12}, {396, 403}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanResult r = ModelScan(c.bytes);
    ASSERT_EQ(r.dotTimeline.size(), c.dots);
    EXPECT_EQ(r.dotTimeline.front(), c.first);
    EXPECT_EQ(r.dotTimeline.back(), c.last);
  }
}

TEST(Targets, RandomBytesAreSeededAndUniform) {
  const Bytes a = RandomBytes(1 << 20, 7);
  EXPECT_EQ(a.size(), 1u << 20);
  EXPECT_EQ(a, RandomBytes(1 << 20, 7));
  EXPECT_NE(a, RandomBytes(1 << 20, 8));
  // 4096 expected, standard deviation 64.
  const auto ba = std::count(a.begin(), a.end(), 0xBA);
  EXPECT_GT(ba, 4096 - 400);
  EXPECT_LT(ba, 4096 + 400);
}

TEST(Targets, AvoidedSignaturesNeverOccur) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const Bytes bytes = RandomBytes(1 << 20, seed, Signatures::kAvoided);
    EXPECT_FALSE(ContainsSignature(bytes));
    EXPECT_EQ(ModelScan(bytes).totalMatches, 0);
  }
  // The detector itself must be able to say yes, or the checks above prove nothing.
  EXPECT_TRUE(ContainsSignature(SignatureRichBytes(4096, 1)));
}

TEST(Targets, PlantedSignaturesAreExactlyWhatTheScanFinds) {
  struct Case {
    std::string name;
    Bytes background;
    Offsets offsets;
  };
  const std::vector<Case> cases = {
      {"default", RandomBytes(kDefaultTargetSize, 1, Signatures::kAvoided), DefaultSignatureOffsets()},
      {"at_both_ends", RandomBytes(300, 2, Signatures::kAvoided), {0, 100, 200, 297}},
      {"back_to_back", RandomBytes(300, 3, Signatures::kAvoided), {10, 13, 16, 19}},
      // Backgrounds that would swallow a signature's BA if left in front of it.
      {"after_ba", Bytes(64, 0xBA), {5, 9, 20, 61}},
      {"after_01", Bytes(64, 0x01), {5, 9, 20, 61}},
      {"after_ba_01", {0xBA, 0x01, 0xBA, 0x01, 0xBA, 0x01, 0xBA, 0x01, 0xBA, 0x01}, {2, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.background;
    PlantSignatures(bytes, c.offsets);
    EXPECT_EQ(bytes.size(), c.background.size());
    EXPECT_EQ(ModelScan(bytes).offsets, c.offsets);
  }
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    const ScanResult r = ModelScan(RecognisedTarget(4096, {0, 2046, 2049, 4093}, seed));
    ASSERT_EQ(r.offsets, (Offsets{0, 2046, 2049, 4093})) << "seed " << seed;
    ASSERT_TRUE(r.recognised) << "seed " << seed;
  }
}

TEST(Targets, PlantingRejectsBadOffsets) {
  const std::vector<std::pair<std::string, Offsets>> cases = {
      {"descending", {50, 10}}, {"overlapping", {10, 12}}, {"negative", {-1}},
      {"past_end", {98}},       {"far_past_end", {1000}},
  };
  for (const auto& [name, offsets] : cases) {
    SCOPED_TRACE(name);
    Bytes bytes(100, 0x00);
    EXPECT_THROW(PlantSignatures(bytes, offsets), std::invalid_argument);
  }
}

TEST(Targets, DefaultTargetIsGameSizedAndRecognised) {
  const Bytes bytes = RecognisedTarget();
  const Offsets offsets = DefaultSignatureOffsets();
  ASSERT_EQ(offsets.size(), static_cast<std::size_t>(kRequiredMatches));
  EXPECT_EQ(bytes.size(), kDefaultTargetSize);
  // The patch region after the first signature must not reach the others.
  EXPECT_LE(offsets[0] + kPatchReach, static_cast<std::size_t>(offsets[1]));
  const ScanResult r = ModelScan(bytes);
  EXPECT_TRUE(r.recognised);
  EXPECT_EQ(r.offsets, offsets);
  EXPECT_EQ(bytes, RecognisedTarget());
}

TEST(Targets, FilesRoundTrip) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "kelvano_targets";
  std::filesystem::create_directories(dir);
  for (std::size_t size : {0u, 1u, 5000u}) {
    SCOPED_TRACE(size);
    const std::string path = (dir / ("rb_" + std::to_string(size) + ".exe")).string();
    const Bytes bytes = RandomBytes(size, 11);
    WriteFile(path, bytes);
    EXPECT_EQ(ReadFile(path), bytes);
  }
  // A shorter write must not leave the old tail behind.
  const std::string path = (dir / "rb_5000.exe").string();
  WriteFile(path, RepeatedPattern(1));
  EXPECT_EQ(ReadFile(path), RepeatedPattern(1));
  EXPECT_THROW(ReadFile((dir / "missing.exe").string()), std::runtime_error);
  EXPECT_THROW(WriteFile((dir / "no_such_dir" / "rb.exe").string(), Bytes{1}), std::runtime_error);
  std::filesystem::remove_all(dir);
}

// Invariants that must hold for any input; checked on the inputs meant to break scanners.
TEST(Targets, TrickyCasesHoldModelInvariants) {
  const std::vector<NamedCase> cases = TrickyCases();
  std::set<std::string> names;
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.name.empty());
    ASSERT_TRUE(names.insert(c.name).second) << "duplicate name";
    const ScanResult r = ModelScan(c.bytes);
    const std::size_t step = DotStep(c.bytes.size());
    EXPECT_LE(r.dots, kMaxDots);
    EXPECT_EQ(r.dots, r.passes / static_cast<int>(step + 1));
    EXPECT_EQ(r.count, std::min(r.totalMatches, kTableCapacity));
    EXPECT_EQ(r.recognised, r.totalMatches == kRequiredMatches);
    for (std::size_t i = 0; i < r.dotTimeline.size(); ++i) {
      EXPECT_EQ(r.dotTimeline[i].pass, static_cast<int>((i + 1) * (step + 1)));
      EXPECT_LT(r.dotTimeline[i].offset, static_cast<std::int64_t>(c.bytes.size()));
      if (i > 0) {
        EXPECT_GT(r.dotTimeline[i].offset, r.dotTimeline[i - 1].offset);
      }
    }
    for (std::size_t i = 0; i < r.offsets.size(); ++i) {
      const auto off = static_cast<std::size_t>(r.offsets[i]);
      ASSERT_LE(off + 3, c.bytes.size());
      EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), c.bytes.begin() + off));
      if (i > 0) {
        EXPECT_GE(r.offsets[i], r.offsets[i - 1] + 3);
      }
    }
  }
}

TEST(Targets, TrickyCasesCoverTheAwkwardInputs) {
  const std::vector<NamedCase> cases = TrickyCases();
  std::set<std::size_t> sizes;
  std::set<std::int32_t> matchOffsets;
  std::set<int> totals;
  for (const NamedCase& c : cases) {
    sizes.insert(c.bytes.size());
    const ScanResult r = ModelScan(c.bytes);
    matchOffsets.insert(r.offsets.begin(), r.offsets.end());
    totals.insert(r.totalMatches);
  }
  for (std::size_t size : {0u, 1u, 2u, 3u, 2047u, 2048u, 2049u, 4095u, 4096u, 4097u, 5000u}) {
    EXPECT_TRUE(sizes.count(size)) << "size " << size;
  }
  for (std::int32_t edge : {2048, 4096, 6144}) {
    for (std::int32_t off = edge - 2; off <= edge + 2; ++off) {
      EXPECT_TRUE(matchOffsets.count(off)) << "match at " << off;
    }
  }
  for (int total : {0, 3, 4, 5, 100, 101, 102, 150}) {
    EXPECT_TRUE(totals.count(total)) << total << " matches";
  }
  const auto endsWith = [](const Bytes& b, const Bytes& tail) {
    return b.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), b.rbegin());
  };
  for (const Bytes& tail : {Bytes{0xBA}, Bytes{0xBA, 0x01}, Bytes{0xBA, 0x01, 0x02}}) {
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                            [&](const NamedCase& c) { return endsWith(c.bytes, tail); }))
        << "a file ending in " << tail.size() << " signature bytes";
  }
  // Same input every time, or a reported case name would not rebuild its file.
  const std::vector<NamedCase> again = TrickyCases();
  ASSERT_EQ(again.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(again[i].name, cases[i].name);
    EXPECT_EQ(again[i].bytes, cases[i].bytes);
  }
}

}  // namespace
}  // namespace kelvano::test
