// The check as a user or a batch file meets it: one line on standard output naming what
// RB.EXE holds and what to do, a status for each state, nothing on the terminal, and the
// file not written, not even its times, read-only or not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "support/lines.h"
#include "support/as_nobody.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

namespace fs = std::filesystem;

const std::string Programs[] = {KELVANO1_PATH, KELVANO2_PATH};

struct CheckSeen {
  int status;
  std::string out, err, terminal;
};

CheckSeen Check(int variant, const std::string& folder, const std::string& form = "--check",
                AsNobody* nobody = nullptr) {
  TempDir side;
  PtyOptions options = Options(Programs[variant - 1], folder);
  options.args = {form};
  options.stdoutFile = side.File("out");
  options.stderrFile = side.File("err");
  if (nobody != nullptr) {
    options.program = nobody->Copy(options.program);
    options.childSetup = nobody->Drop();
  }
  PtySession session(options);
  const int status = session.WaitExit();
  return {status, ReadText(options.stdoutFile), ReadText(options.stderrFile), session.RawOutput()};
}

struct StateCase {
  const char* name;
  std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& original, int own)> target;
  TargetState state;  // as each program sees it
};

const StateCase StateCases[] = {
    {"original", [](const auto& original, int) { return original; }, TargetState::Original},
    {"own whole patch", [](const auto& original, int own) { return Patched(original, own); }, TargetState::OwnWhole},
    {"own patch cut short", [](const auto& original, int own) { return PatchedUpTo(original, own, 25); },
     TargetState::OwnPart},
    {"other's whole patch", [](const auto& original, int own) { return Patched(original, 3 - own); },
     TargetState::OtherWhole},
    {"other's patch cut short", [](const auto& original, int own) { return PatchedUpTo(original, 3 - own, 25); },
     TargetState::OtherPartOrMix},
    {"not a known version", [](const auto&, int) { return RandomBytes(50000, 7, Signatures::kAvoided); },
     TargetState::Unknown},
};

std::int64_t ChangedNs(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return std::int64_t{status.st_ctim.tv_sec} * 1'000'000'000 + status.st_ctim.tv_nsec;
}

TEST(Check, NamesEveryStateWithItsStatusAndWritesNothing) {
  const std::vector<std::uint8_t> original = RecognisedTarget();
  for (const StateCase& c : StateCases) {
    for (const int variant : {1, 2}) {
      for (const std::string form : {"--check", "/CHECK", "/check"}) {
        SCOPED_TRACE(std::string(c.name) + ", KELVANO" + std::to_string(variant) + " " + form);
        TempDir folder;
        const std::string path = folder.File("RB.EXE");
        const std::vector<std::uint8_t> target = c.target(original, variant);
        WriteFile(path, target);
        const auto written = fs::last_write_time(path);
        const std::int64_t changed = ChangedNs(path);
        const CheckSeen seen = Check(variant, folder.path(), form);
        EXPECT_EQ(seen.status, CheckStatusOf(c.state));
        EXPECT_EQ(seen.out, CheckText(c.state, variant) + "\n");
        EXPECT_LE(seen.out.size(), 80u) << "one line of an 80-column screen";
        EXPECT_EQ(seen.err, "");
        EXPECT_EQ(seen.terminal, "") << "no screen cleared, nothing asked";
        EXPECT_EQ(ReadFile(path), target);
        EXPECT_EQ(fs::last_write_time(path), written);
        EXPECT_EQ(ChangedNs(path), changed);
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"RB.EXE"});
      }
    }
  }
}

// Opened to read only: a file nobody may write is checked all the same.
TEST(Check, ReadsAReadOnlyFile) {
  std::optional<AsNobody> nobody;
  if (AsNobody::Needed()) {
    nobody = AsNobody::Find();
    if (!nobody) GTEST_SKIP() << "no user nobody";
  }
  const std::vector<std::uint8_t> original = RecognisedTarget();
  for (const int variant : {1, 2}) {
    TempDir folder;
    const std::string path = folder.File("RB.EXE");
    const std::vector<std::uint8_t> target = PatchedUpTo(original, variant, 25);
    WriteFile(path, target);
    fs::permissions(path, fs::perms(0444));
    if (nobody) AsNobody::Open(folder.path());
    const CheckSeen seen = Check(variant, folder.path(), "--check", nobody ? &*nobody : nullptr);
    EXPECT_EQ(seen.status, CheckStatusOf(TargetState::OwnPart)) << seen.err;
    EXPECT_EQ(seen.out, CheckText(TargetState::OwnPart, variant) + "\n");
    EXPECT_EQ(ReadFile(path), target);
  }
}

// What stops a patch's scan stops the check's, with the same numbers and words.
TEST(Check, FailsAsTheScanFails) {
  TempDir missing;
  const CheckSeen none = Check(1, missing.path());
  EXPECT_EQ(none.status, 2);
  EXPECT_TRUE(IsFailureLine(none.out, 2)) << none.out;
  EXPECT_EQ(none.err, StopReport(1, 2));
  EXPECT_EQ(FolderEntries(missing.path()), std::vector<std::string>{});

  TempDir folder;
  fs::create_directory(folder.File("RB.EXE"));
  const CheckSeen directory = Check(2, folder.path());
  EXPECT_EQ(directory.status, 5) << directory.out << directory.err;
  EXPECT_TRUE(IsFailureLine(directory.out, 5)) << directory.out;
  EXPECT_EQ(directory.err, StopReport(2, 5, RunCause::Folder)) << "the words say it is a folder";
}

// A pipe named RB.EXE with nothing writing to it: read, not waited on, as a patch's scan
// reads it.
TEST(Check, DoesNotWaitOnAPipe) {
  TempDir folder;
  ASSERT_EQ(mkfifo(folder.File("RB.EXE").c_str(), 0644), 0);
  const CheckSeen seen = Check(1, folder.path());
  EXPECT_EQ(seen.status, CheckStatusOf(TargetState::Unknown)) << seen.out << seen.err;
  EXPECT_EQ(seen.out, CheckText(TargetState::Unknown, 1) + "\n");
}

}  // namespace
}  // namespace kelvano::test
