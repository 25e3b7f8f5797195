// What only the Windows programs show, beside the table of every host
// (tests/hosts_e2e_test.cc): the usage in Windows terms, under Wine.
#include <gtest/gtest.h>

#include <sstream>

#include "support/host_words.h"
#include "support/installer_run.h"
#include "support/targets.h"
#include "wine/wine_runner.h"

namespace kelvano::test {
namespace {

// --help and /? as a Windows user meets them: the Windows text into a file and on the
// console, the cursor at the start of the line after it; RB.EXE untouched.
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
      EXPECT_EQ(toFile.standardOutput, usage);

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

}  // namespace
}  // namespace kelvano::test
