// What only the Windows programs show, beside the table of every host
// (tests/hosts_e2e_test.cc): the usage in Windows terms, under Wine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "support/host_words.h"
#include "support/installer_run.h"
#include "support/targets.h"
#include "wine/wine_runner.h"

namespace kelvano::test {
namespace {

// Windows text in a file: every line ended by CR LF.
std::string WithCrLf(const std::string& text) {
  std::string lines;
  for (const char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return lines;
}

// --help and /? as a Windows user meets them: the Windows text into a file (CR LF) and on
// the console, the cursor at the start of the line after it; RB.EXE untouched.
TEST(WineHelp, TheUsageInWindowsTerms) {
  for (const int variant : {1, 2}) {
    const std::string usage = HostUsage(Host::Windows, variant);
    for (const std::string argument : {"--help", "/?"}) {
      SCOPED_TRACE("KELVANO" + std::to_string(variant) + " " + argument);
      TempDir folder;
      WriteFile(folder.File("RB.EXE"), RecognisedTarget());
      HostRun run{.variant = variant, .folder = folder.path(), .redirect = true, .arguments = argument};
      const Seen toFile = RunOnTerminal(WineCommand(variant, nullptr), run);
      EXPECT_EQ(toFile.status, 0);
      EXPECT_EQ(toFile.standardOutput, WithCrLf(usage));

      run.redirect = false;
      const Seen shown = RunOnTerminal(WineCommand(variant, nullptr), run);
      EXPECT_EQ(shown.status, 0);
      std::vector<std::string> rows;
      std::istringstream lines(usage);
      for (std::string line; std::getline(lines, line);) rows.push_back(line);
      EXPECT_EQ(Trimmed(shown.screen), rows);
      EXPECT_EQ(shown.cursor, (std::pair<int, int>{static_cast<int>(rows.size()), 0}));
      EXPECT_EQ(shown.modeRestored, true);
      EXPECT_EQ(shown.target, RecognisedTarget());
      EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"RB.EXE"});
    }
  }
}

// Standard error sent to a file: the refusal of an argument ends in CR LF, as Windows
// text does (under Wine the console needs standard error on the terminal, so the line
// after a failure is read from the screen below).
TEST(WineRedirected, TheLineOnStandardErrorEndsInCrLf) {
  TempDir folder;
  WriteFile(folder.File("RB.EXE"), RecognisedTarget());
  HostRun run{.variant = 1, .folder = folder.path(), .arguments = "--bogus", .redirectErrors = true};
  const Seen seen = RunOnTerminal(WineCommand(1, nullptr), run);
  EXPECT_EQ(seen.status, 1);
  ASSERT_TRUE(seen.standardError.ends_with("\r\n")) << seen.standardError;
  EXPECT_EQ(std::count(seen.standardError.begin(), seen.standardError.end(), '\n'), 1) << seen.standardError;
  EXPECT_EQ(seen.target, RecognisedTarget());
}

// The words say which cause of access denied Windows showed: a folder, and a file that the
// user's account may not change (root's, met by nobody), which Wine reports as access
// denied without the read-only attribute. The read-only attribute is the table's.
TEST(WineAccessDenied, TheWordsSayTheCause) {
  const bool root = AsNobody::Needed();
  std::optional<AsNobody> nobody = root ? AsNobody::Find() : std::nullopt;
  struct Case {
    const char* name;
    RunCause cause;
  } cases[] = {{"Folder", RunCause::Folder}, {"AnotherUsersFile", RunCause::OtherUsersFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool asNobody = c.cause == RunCause::OtherUsersFile;
    if (asNobody && !root) continue;  // only root has a file that another user may not change
    if (asNobody && !nobody) {
      ADD_FAILURE() << "no user nobody";
      continue;
    }
    TempDir folder;
    if (asNobody) {
      WriteFile(folder.File("RB.EXE"), RecognisedTarget());
      chmod(folder.File("RB.EXE").c_str(), 0644);
      AsNobody::Open(folder.path());
    } else {
      std::filesystem::create_directory(folder.File("RB.EXE"));
    }
    HostRun run{.variant = 1, .folder = folder.path(), .keys = "y", .nobody = asNobody ? &*nobody : nullptr,
                .redirect = true};
    const Seen seen = RunOnTerminal(WineCommand(1, run.nobody), run);
    EXPECT_EQ(seen.status, 5);
    EXPECT_TRUE(IsFailureLine(seen.standardOutput, 5)) << seen.standardOutput;
    const std::vector<std::string> words = Wrapped(HostStopReport(Host::Windows, 1, 5, c.cause));
    EXPECT_NE(std::search(seen.screen.begin(), seen.screen.end(), words.begin(), words.end()), seen.screen.end())
        << words.front();
    if (asNobody) {
      EXPECT_EQ(seen.target, RecognisedTarget());
    }
  }
}

}  // namespace
}  // namespace kelvano::test
