// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/host_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/installer_run.h"
#include "support/targets.h"

namespace kelvano::test {

// A missing file and an empty one give the same result.
std::vector<std::uint8_t> TargetIn(const std::string& folder) {
  const std::string path = folder + "/RB.EXE";
  return std::filesystem::is_regular_file(path) ? ReadFile(path) : std::vector<std::uint8_t>{};
}

Seen RunOnTerminal(const Command& command, const HostRun& run) {
  const std::string folder = run.folder + "/" + run.inFolder;
  // Keeps the redirected output out of the game's folder, and must live until the files are read
  // below.
  TempDir side;
  PtyOptions options = Options(command.front(), folder);
  // The first word of the command is the program to start, the rest come before the run's own
  // arguments; the command must not be empty.
  options.args.assign(command.begin() + 1, command.end());
  if (!run.arguments.empty()) options.args.push_back(run.arguments);
  if (run.redirect) options.stdoutFile = side.File("stdout");
  if (run.redirectErrors) options.stderrFile = side.File("stderr");
  if (run.nobody != nullptr) options.childSetup = run.nobody->Drop();
  Seen seen;
  for (int i = 0; i < run.runs; ++i) {
    PtySession session(options);
    // With arguments no prompt is awaited and no keys are typed, so atPrompt stays empty.
    if (run.arguments.empty()) {
      EXPECT_TRUE(WaitForPrompt(session, 20s)) << command.front() << "\n" << session.ScreenText();
      seen.atPrompt = session.Screen();
      session.Type(run.keys);
    }
    // Each run writes over what the one before left in seen; only the last is reported.
    seen.status = session.WaitExit(20s);
    seen.screen = session.Screen();
    seen.cursor = session.Cursor();
    seen.modeRestored = session.ModeRestored();
  }
  // Brings the screen to exactly 25 rows, with empty ones added where it has fewer.
  seen.screen.resize(25);
  seen.target = TargetIn(folder);
  if (run.redirect) seen.standardOutput = ReadText(options.stdoutFile);
  if (run.redirectErrors) seen.standardError = ReadText(options.stderrFile);
  return seen;
}

}  // namespace kelvano::test
