// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Scanning and patching RB.EXE as a user runs the installers, every byte compared after.
#include <gtest/gtest.h>

#include <sys/stat.h>


#include "support/lines.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/scan_model.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

const std::string Programs[] = {KELVANO1_PATH, KELVANO2_PATH};

struct Outcome {
  InstallerRun run;
  std::vector<std::uint8_t> after;
};

Outcome Install(int variant, const std::vector<std::uint8_t>& target, const std::string& name = "RB.EXE") {
  TempDir folder;
  WriteFile(folder.File(name), target);
  InstallerRun run = RunInstaller(Programs[variant - 1], folder.path(), "y");
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{name}) << "the folder changed";
  return {run, ReadFile(folder.File(name))};
}

TEST(Patch, RecognisedTargetGetsExactlyTheTableBytes) {
  const std::vector<std::uint8_t> target = RecognisedTarget();
  for (int variant : {1, 2}) {
    const Outcome outcome = Install(variant, target);
    EXPECT_EQ(outcome.run.status, 0);
    EXPECT_TRUE(outcome.run.modeRestored);
    EXPECT_EQ(Trimmed(outcome.run.screen),
              AfterConsent(variant, {ProgressLine(target), PatchLine(TargetState::Original), "", Complete}));
    EXPECT_EQ(outcome.run.cursor, std::make_pair(13, 0));
    ASSERT_EQ(outcome.after.size(), target.size());
    EXPECT_EQ(outcome.after, Patched(target, variant));
    std::size_t changed = 0;
    for (std::size_t i = 0; i < target.size(); ++i) changed += outcome.after[i] != target[i];
    EXPECT_LE(changed, variant == 1 ? 33u : 34u);
    EXPECT_GT(changed, 20u) << "the patch hardly changed anything";
  }
}

TEST(Patch, SmallExampleIsLengthenedByThePatch) {
  const std::vector<std::uint8_t> target = RepeatedPattern(4);
  for (int variant : {1, 2}) {
    const Outcome outcome = Install(variant, target);
    EXPECT_EQ(outcome.run.status, 0);
    EXPECT_EQ(outcome.run.screen[8], "  Locating Stick Routines." + std::string(36, '.'));
    EXPECT_EQ(outcome.run.screen[9], PatchLine(TargetState::Original));
    EXPECT_EQ(outcome.after.size(), 0x2A9u);
    EXPECT_EQ(outcome.after, Patched(target, variant));
  }
}

TEST(Patch, UnrecognisedTargetIsLeftAlone) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"three matches", RepeatedPattern(3)},
      {"five matches", RepeatedPattern(5)},
      {"no match", RandomBytes(50000, 5, Signatures::kAvoided)},
      {"empty", {}},
      {"150 matches", RepeatedPattern(150)},
  };
  for (const Case& c : cases) {
    for (int variant : {1, 2}) {
      const Outcome outcome = Install(variant, c.bytes);
      EXPECT_EQ(outcome.run.status, 0) << c.name;
      EXPECT_EQ(Trimmed(outcome.run.screen),
                AfterConsent(variant, {ProgressLine(c.bytes),
                                       PatchLine(TargetState::Unknown), "",
                                       Cancelled}))
          << c.name;
      EXPECT_EQ(outcome.after, c.bytes) << c.name;
    }
  }
}

TEST(Patch, LowerCaseNameIsFoundAndPatchedInPlace) {
  const std::vector<std::uint8_t> target = RecognisedTarget();
  const Outcome outcome = Install(1, target, "rb.exe");
  EXPECT_EQ(outcome.run.status, 0);
  EXPECT_EQ(outcome.run.screen[5], "  Found File RB.EXE");
  EXPECT_EQ(outcome.run.screen[9], PatchLine(TargetState::Original));
  EXPECT_EQ(outcome.after, Patched(target, 1));
}

std::int64_t ModifiedNs(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// A target one of the programs patched: its own table again writes nothing and says so,
// the other's patch stops KELVANO1 (its table would leave KELVANO2's +29A inside its own
// code), and KELVANO2 writes over KELVANO1's patch whole, saying whose it replaced.
TEST(Patch, AlreadyPatchedTarget) {
  const std::vector<std::uint8_t> target = RecognisedTarget();
  struct Case {
    int first, second;
    std::vector<std::string> lines;
    bool written;
  } cases[] = {
      {1, 1, {PatchLine(TargetState::OwnWhole), "", Complete}, false},
      {2, 2, {PatchLine(TargetState::OwnWhole), "", Complete}, false},
      {2, 1, {PatchLine(TargetState::OtherWhole, 1), "", Cancelled}, false},
      {1, 2, {PatchLine(TargetState::OtherWhole, 2), "", Complete}, true},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.first) + " then " + std::to_string(c.second);
    TempDir folder;
    const std::string path = folder.File("RB.EXE");
    WriteFile(path, target);
    ASSERT_EQ(RunInstaller(Programs[c.first - 1], folder.path(), "y").status, 0) << label;
    const std::vector<std::uint8_t> before = ReadFile(path);
    const std::int64_t modified = ModifiedNs(path);
    const InstallerRun again = RunInstaller(Programs[c.second - 1], folder.path(), "y");
    EXPECT_EQ(again.status, 0) << label;
    EXPECT_EQ(Trimmed(again.screen), AfterConsent(c.second, [&] {
                std::vector<std::string> lines = {ProgressLine(before)};
                lines.insert(lines.end(), c.lines.begin(), c.lines.end());
                return lines;
              }())) << label;
    const std::vector<std::uint8_t> after = ReadFile(path);
    if (c.written) {
      EXPECT_EQ(after, Patched(target, c.second)) << label;
    } else {
      EXPECT_EQ(after, before) << label;
      EXPECT_EQ(ModifiedNs(path), modified) << label << ": written although nothing changed";
    }
  }
}

// A patch cut short, as a write cut between pages or sectors or a run of the older
// byte-by-byte order leaves it, then each program run over it: its own program completes
// it and says so; KELVANO2 writes its whole table over part of KELVANO1's; KELVANO1
// refuses what its table would leave a byte of KELVANO2's in, and else completes the
// patch, so that no run leaves the mix of both. What only both tables write (the calls)
// tells nobody's patch in particular, and either program completes it.
TEST(Patch, CutShortPatchThenEachProgram) {
  const std::vector<std::uint8_t> random = RecognisedTarget();
  const std::int32_t anchor = ModelScan(random).offsets.at(0);
  const auto holding = [&](std::size_t at, std::vector<std::uint8_t> bytes) {  // the game's own bytes there
    std::vector<std::uint8_t> original = random;
    std::copy(bytes.begin(), bytes.end(), original.begin() + anchor + static_cast<std::int32_t>(at));
    return original;
  };
  const std::vector<std::uint8_t> jump = holding(0x29A, {0x74, 0x03}), pair = holding(0x299, {0x02, 0x74});
  const auto fromTheEnd = [&](int variant, std::int32_t from) {  // the write's pieces after a boundary
    std::vector<std::uint8_t> torn = random;
    const std::vector<std::uint8_t> whole = Patched(random, variant);
    std::copy(whole.begin() + anchor + from, whole.begin() + anchor + 0x2A9, torn.begin() + anchor + from);
    return torn;
  };
  const std::vector<std::string> ownDone = {"  RB.EXE Held Part Of This Patch - Now Patched Whole", "", "Patch Complete"};
  const std::vector<std::string> begunDone = {"  RB.EXE Held A Patch Either Program Began - Now Patched Whole", "",
                                              "Patch Complete"};
  const std::vector<std::string> refused = {
      "  RB.EXE Holds Part Of KELVANO2's Patch - Restore Your Backup Or Run KELVANO2", "", "Patch Cancelled"};
  const std::vector<std::string> maybeRefused = {
      "  RB.EXE May Hold Part Of KELVANO2's Patch - Restore A Backup Or Run KELVANO2", "", "Patch Cancelled"};
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& original;
    std::vector<std::uint8_t> torn;
    int run;
    std::vector<std::string> lines;
    int result;  // the variant whose whole patch it leaves, 0 for the file as it was
  } cases[] = {
      {"KELVANO1's first 25 bytes, KELVANO1", random, PatchedUpTo(random, 1, 25), 1, begunDone, 1},
      {"KELVANO1's first 25 bytes, KELVANO2", random, PatchedUpTo(random, 1, 25), 2, begunDone, 2},
      {"KELVANO1's write from +29B, KELVANO1", random, fromTheEnd(1, 0x29B), 1, ownDone, 1},
      {"KELVANO1's write from +29B, KELVANO2", random, fromTheEnd(1, 0x29B), 2,
       {"  RB.EXE Held Part Of KELVANO1's Patch - Now Patched With This One", "", "Patch Complete"}, 2},
      {"KELVANO2's first 20 bytes, KELVANO2", random, PatchedUpTo(random, 2, 20), 2, begunDone, 2},
      {"KELVANO2's first 20 bytes, KELVANO1", random, PatchedUpTo(random, 2, 20), 1, maybeRefused, 0},
      {"KELVANO2's write from +29A, KELVANO1", random, fromTheEnd(2, 0x29A), 1, refused, 0},
      {"KELVANO2's write from +29A, KELVANO2", random, fromTheEnd(2, 0x29A), 2, ownDone, 2},
      // Code that the game may hold itself, and no call: nothing shows a patch.
      {"KELVANO2's write from +2A3, KELVANO1", random, fromTheEnd(2, 0x2A3), 1,
       {"  RB.EXE Has Been Patched", "", "Patch Complete"}, 1},
      {"KELVANO2's write from +2A3, KELVANO2", random, fromTheEnd(2, 0x2A3), 2,
       {"  RB.EXE Has Been Patched", "", "Patch Complete"}, 2},
      // Only bytes that both tables write: either completes it.
      {"KELVANO2's first 12 bytes, KELVANO1", random, PatchedUpTo(random, 2, 12), 1, begunDone, 1},
      {"KELVANO2's write up to +106, KELVANO1", random, PatchedUpTo(random, 2, 18), 1, begunDone, 1},
      // The game's own 74 03 at +29A (KELVANO2's bytes there), KELVANO1's write cut after its calls.
      {"74 03 at +29A, KELVANO1's calls, KELVANO1", jump, PatchedUpTo(jump, 1, 18), 1, begunDone, 1},
      {"74 03 at +29A, KELVANO1's calls, KELVANO2", jump, PatchedUpTo(jump, 1, 18), 2, begunDone, 2},
      // The game's own 02 74 at +299: the same bytes as KELVANO2's write cut after its 74h,
      // which KELVANO1 would leave; KELVANO2 completes it.
      {"02 74 at +299, KELVANO1's calls, KELVANO1", pair, PatchedUpTo(pair, 1, 18), 1, maybeRefused, 0},
      {"02 74 at +299, KELVANO1's calls, KELVANO2", pair, PatchedUpTo(pair, 1, 18), 2, begunDone, 2},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Install(c.run, c.torn);
    EXPECT_EQ(outcome.run.status, 0) << c.name;
    std::vector<std::string> lines = {ProgressLine(c.torn)};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(Trimmed(outcome.run.screen), AfterConsent(c.run, lines)) << c.name;
    EXPECT_EQ(outcome.after, c.result == 0 ? c.torn : Patched(c.original, c.result)) << c.name;
  }
}

// The game may hold some of a tail's bytes itself (02 74 at +299, the code that KELVANO2
// keeps at +2A3, a MOV DX,0301h at +297 that KELVANO2's 02h turns into a fifth BA 01 02):
// that is still the original, which each program patches as any other, and then knows as
// its whole patch.
TEST(Patch, AnOriginalThatHoldsTailBytesOfItsOwn) {
  std::vector<std::uint8_t> original = RecognisedTarget();
  const std::size_t anchor = static_cast<std::size_t>(ModelScan(original).offsets.at(0));
  const std::uint8_t own[] = {0x02, 0x74}, kept[] = {0x8B, 0x4E, 0x06, 0x83, 0xE1, 0x03};
  std::copy(std::begin(own), std::end(own), original.begin() + anchor + 0x299);
  std::copy(std::begin(kept), std::end(kept), original.begin() + anchor + 0x2A3);
  std::vector<std::uint8_t> port = RecognisedTarget();
  const std::uint8_t mov[] = {0xBA, 0x01, 0x03};
  std::copy(std::begin(mov), std::end(mov), port.begin() + anchor + 0x297);
  for (const std::vector<std::uint8_t>* target : {&original, &port}) {
    for (int variant : {1, 2}) {
      const Outcome outcome = Install(variant, *target);
      EXPECT_EQ(outcome.run.status, 0);
      EXPECT_EQ(Trimmed(outcome.run.screen),
                AfterConsent(variant, {ProgressLine(*target), "  RB.EXE Has Been Patched", "", "Patch Complete"}));
      EXPECT_EQ(outcome.after, Patched(*target, variant));
      const Outcome again = Install(variant, outcome.after);
      EXPECT_EQ(Trimmed(again.run.screen),
                AfterConsent(variant, {ProgressLine(outcome.after), "  RB.EXE Already Held This Patch - Nothing Written",
                                       "", "Patch Complete"}));
    }
  }
}

// Each program writes its own table only (every byte compared above), and carries the
// other's tail only to know its patch when it sees it: both tails in both programs.
TEST(Patch, EachProgramKnowsBothTails) {
  const std::string variant2Only = {'\x02', '\x74', '\x03', '\xA0', '\xA5', '\x2B', '\x0A', '\xC0'};
  const std::string variant1Only = {'\x0D', '\x31', '\xC0', '\xEB', '\x18', '\x90', '\x90', '\x90'};
  for (const std::string& program : Programs) {
    const std::vector<std::uint8_t> bytes = ReadFile(program);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(variant1Only), std::string::npos) << program;
    EXPECT_NE(text.find(variant2Only), std::string::npos) << program;
  }
}

}  // namespace
}  // namespace kelvano::test
