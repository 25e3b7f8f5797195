// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What the real programs do with arguments: help and the version on standard output, and
// anything else refused on standard error, all before the screen or RB.EXE is touched.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/installer_run.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

namespace fs = std::filesystem;

const std::string Programs[] = {KELVANO1_PATH, KELVANO2_PATH};

enum class Shows { Usage, Version, Refusal, FileName, WriteError };

TEST(Arguments, AnswerWithoutTouchingTheScreenOrTheTarget) {
  // refused: what the refusal names, after "NAME: ".
  struct Case {
    std::vector<std::string> args;
    int status;
    Shows shows;
    std::string refused = {};  // with no "try" after it where it names a file
  } cases[] = {
      {{"--help"}, 0, Shows::Usage},
      {{"-h"}, 0, Shows::Usage},
      {{"/?"}, 0, Shows::Usage},
      {{"--version"}, 0, Shows::Version},
      {{"bogus"}, 1, Shows::FileName, "it takes no file name ('bogus'); run it in the game's folder"},
      {{"RB.EXE"}, 1, Shows::FileName, "it takes no file name ('RB.EXE'); run it in the game's folder"},
      {{"../y/RB.EXE"}, 1, Shows::FileName, "it takes no file name ('../y/RB.EXE'); run it in the game's folder"},
      {{"/CHECKS"}, 1, Shows::FileName, "it takes no file name ('/CHECKS'); run it in the game's folder"},
      {{"--check", "RB.EXE"}, 1, Shows::FileName, "it takes no file name ('RB.EXE'); run it in the game's folder"},
      {{"--help", "extra"}, 1, Shows::FileName, "it takes no file name ('extra'); run it in the game's folder"},
      {{"--version", "-h"}, 1, Shows::Refusal, "unexpected argument '-h'"},
      {{"one two", "three"}, 1, Shows::Refusal, "unexpected arguments 'one two', 'three'"},
      {{"--HELP"}, 1, Shows::Refusal, "unexpected argument '--HELP'"},
      {{""}, 1, Shows::Refusal, "unexpected argument ''"},
      // Standard output that takes nothing: the answer must not be lost in silence.
      {{"--help"}, 1, Shows::WriteError},
      {{"--version"}, 1, Shows::WriteError},
  };
  for (const int variant : {1, 2}) {
    const std::string name = "KELVANO" + std::to_string(variant);
    for (const Case& c : cases) {
      std::string given;
      for (const std::string& arg : c.args) given += (given.empty() ? "" : " ") + arg;
      SCOPED_TRACE(name + " " + given + (c.shows == Shows::WriteError ? " >/dev/full" : ""));
      TempDir folder;
      TempDir side;
      const std::vector<std::uint8_t> target = RecognisedTarget();
      WriteFile(folder.File("RB.EXE"), target);
      const auto written = fs::last_write_time(folder.File("RB.EXE"));
      PtyOptions options = Options(Programs[variant - 1], folder.path());
      options.args = c.args;
      options.stdoutFile = c.shows == Shows::WriteError ? "/dev/full" : side.File("out");
      options.stderrFile = side.File("err");
      PtySession session(options);
      EXPECT_EQ(session.WaitExit(), c.status);
      EXPECT_EQ(session.RawOutput(), "") << "no screen cleared, nothing on the terminal";
      EXPECT_TRUE(session.ModeRestored());

      const std::string out = c.shows == Shows::WriteError ? "" : ReadText(options.stdoutFile);
      const std::string err = ReadText(options.stderrFile);
      switch (c.shows) {
        case Shows::Usage:
          EXPECT_TRUE(out.starts_with("Usage: " + name + " [--help | --version | --check]\n")) << out;
          for (const std::string& words :
               {std::string("RB.EXE in the current folder"), std::string("any letter case"),
                std::string("make a copy first (cp RB.EXE RB.BAK)"), std::string("Y or y"), std::string("Ctrl-\\"),
                std::string("exit statuses"), "man " + name + " once installed", "man -l packaging/" + name + ".1",
                std::string("docs/REFERENCE.md"),
                std::string(variant == 1 ? "stick 1, button 2" : "stick 2, button 1")})
            EXPECT_NE(out.find(words), std::string::npos) << words << " not in:\n" << out;
          EXPECT_EQ(err, "");
          break;
        case Shows::Version:
          EXPECT_EQ(out, name + " " KELVANO_VERSION "\n");
          EXPECT_EQ(err, "");
          break;
        case Shows::Refusal:
          EXPECT_EQ(out, "");
          EXPECT_EQ(err, name + ": " + c.refused + "; try '" + name + " --help'\n");
          EXPECT_LE(err.size(), 80u) << "one short line";
          break;
        case Shows::FileName:
          EXPECT_EQ(out, "");
          EXPECT_EQ(err, name + ": " + c.refused + "\n");
          break;
        case Shows::WriteError:
          EXPECT_EQ(err, name + ": cannot write to standard output\n");
          break;
      }
      EXPECT_EQ(ReadFile(folder.File("RB.EXE")), target);
      EXPECT_EQ(fs::last_write_time(folder.File("RB.EXE")), written);
      EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"RB.EXE"});
    }
  }
}

}  // namespace
}  // namespace kelvano::test
