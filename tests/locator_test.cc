#include "patcher/locator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/pty_session.h"
#include "support/scan_model.h"
#include "support/targets.h"

namespace kelvano {
namespace {

struct Scan {
  bool recognised;
  std::vector<std::int32_t> offsets;
  std::string line;  // what the console showed
};

Scan RealScan(const std::string& path) {
  testing::internal::CaptureStdout();
  const bool recognised = LocateStickRoutines(path);
  Scan scan{recognised, {StickOffsets, StickOffsets + StickCount}, testing::internal::GetCapturedStdout()};
  return scan;
}

void ExpectSameAsModel(const std::string& name, const std::vector<std::uint8_t>& bytes,
                       const std::string& path) {
  test::WriteFile(path, bytes);
  const Scan real = RealScan(path);
  const test::ScanResult model = test::ModelScan(bytes);
  EXPECT_EQ(real.recognised, model.recognised) << name;
  EXPECT_EQ(real.offsets, model.offsets) << name;
  EXPECT_EQ(static_cast<int>(StickCount), model.count) << name;
  EXPECT_EQ(real.line, "  Locating Stick Routines." + std::string(static_cast<std::size_t>(model.dots), '.') + "\r\n")
      << name;
}

TEST(Locator, AgreesWithTheModelOnTrickyFiles) {
  test::TempDir folder;
  for (const test::NamedCase& c : test::TrickyCases()) ExpectSameAsModel(c.name, c.bytes, folder.File("RB.EXE"));
}

TEST(Locator, AgreesWithTheModelOnRandomFiles) {
  test::TempDir folder;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const std::size_t size = (seed * 977u) % 9000u;
    ExpectSameAsModel("random " + std::to_string(seed), test::RandomBytes(size, seed), folder.File("RB.EXE"));
    ExpectSameAsModel("dense " + std::to_string(seed), test::SignatureRichBytes(size, seed), folder.File("RB.EXE"));
  }
}

TEST(Locator, FindsTheFourRoutinesOfTheExample) {
  test::TempDir folder;
  test::WriteFile(folder.File("RB.EXE"), test::RepeatedPattern(4));
  const Scan scan = RealScan(folder.File("RB.EXE"));
  EXPECT_TRUE(scan.recognised);
  EXPECT_EQ(scan.offsets, (std::vector<std::int32_t>{0, 103, 206, 309}));
  EXPECT_EQ(AnchorOffset(), 0);
  EXPECT_EQ(std::count(scan.line.begin(), scan.line.end(), '.'), 36 + 1);  // the text's own full stop
}

TEST(Locator, KeepsToItsTableWithTooManyMatches) {
  test::TempDir folder;
  test::WriteFile(folder.File("RB.EXE"), test::RepeatedPattern(150));
  const Scan scan = RealScan(folder.File("RB.EXE"));
  EXPECT_FALSE(scan.recognised);
  EXPECT_EQ(StickCount, StickTableSize);
  EXPECT_EQ(scan.offsets.back(), 100 * 103);
}

}  // namespace
}  // namespace kelvano
