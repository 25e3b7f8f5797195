// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What only the Windows programs show, beside the table of every host
// (tests/hosts_e2e_test.cc): the usage in Windows terms, under Wine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "support/lines.h"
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

// Where Wine is not Windows: its own handlers take the signals a Unix terminal sends. At
// the prompt SIGTERM and SIGHUP end the program at once, as signals, and SIGQUIT with
// status 0, each with no closing line but the terminal given back; SIGINT becomes a Ctrl-C
// event, which the program ignores as it must, and it goes on waiting for its key.
TEST(WineSignals, EndTheProgramAtOnceOrNotAtAll) {
  struct Case {
    const char* name;
    int signal;
    int status;  // -1: still waiting
  } cases[] = {{"SIGTERM", SIGTERM, 1000 + SIGTERM},
               {"SIGHUP", SIGHUP, 1000 + SIGHUP},
               {"SIGQUIT", SIGQUIT, 0},
               {"SIGINT", SIGINT, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    WriteFile(folder.File("RB.EXE"), RecognisedTarget());
    const Command command = WineCommand(1, nullptr);
    PtyOptions options = Options(command.front(), folder.path());
    options.args.assign(command.begin() + 1, command.end());
    PtySession session(options);
    ASSERT_TRUE(WaitForPrompt(session, 20s)) << session.ScreenText();
    session.Signal(c.signal);
    if (c.status < 0) {
      EXPECT_EQ(session.WaitExit(2s), -1) << "it ended";
      session.Type("n");
      EXPECT_EQ(session.WaitExit(20s), 0);
      EXPECT_TRUE(session.WaitForText(Cancelled)) << session.ScreenText();
    } else {
      EXPECT_EQ(session.WaitExit(5s), c.status);
      EXPECT_EQ(Trimmed(session.Screen()).back(), PromptText) << "a closing line came";
    }
    EXPECT_TRUE(session.ModeRestored());
    EXPECT_EQ(ReadFile(folder.File("RB.EXE")), RecognisedTarget());
  }
}

// The first run in a Wine folder of its own: Wine sets the folder up and says so in lines
// of its own on standard error, WINEDEBUG=-all or not; the next run says nothing.
TEST(WineFirstRun, WinePrintsItsOwnLinesOnce) {
  TempDir wineFolder;
  TempDir folder;
  const std::string prefix = wineFolder.File("prefix");
  const Command command = {"/usr/bin/env", "WINEDEBUG=-all", "WINEPREFIX=" + prefix, KELVANO_WINE,
                           WineCommand(1, nullptr).back()};
  HostRun run{.variant = 1, .folder = folder.path(), .redirect = true, .arguments = "--version",
              .redirectErrors = true};
  const Seen first = RunOnTerminal(command, run);
  const Seen second = RunOnTerminal(command, run);
  // Whether a server was still there to stop does not matter.
  [[maybe_unused]] const int stopped = std::system(("WINEPREFIX='" + prefix + "' wineserver -k").c_str());
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.standardOutput, "KELVANO1 " KELVANO_VERSION "\r\n");
  std::istringstream lines(first.standardError);
  int wineLines = 0;
  for (std::string line; std::getline(lines, line); ++wineLines) EXPECT_TRUE(line.starts_with("wine: ")) << line;
  EXPECT_GT(wineLines, 0) << "Wine said nothing on its first run";
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.standardOutput, "KELVANO1 " KELVANO_VERSION "\r\n");
  EXPECT_EQ(second.standardError, "");
}

}  // namespace
}  // namespace kelvano::test
