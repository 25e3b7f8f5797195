// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "wine/wine_runner.h"

namespace kelvano::test {

// Each user has a Wine folder of its own, started before the tests.
Command WineCommand(int variant, AsNobody* nobody) {
  const std::string program = std::string(KELVANO_WINE_BUILD) + (variant == 1 ? "/KELVANO1.EXE" : "/KELVANO2.EXE");
  if (nobody == nullptr) return {KELVANO_WINE, program};
  return {"/usr/bin/env", "WINEPREFIX=" KELVANO_WINE_UNPRIVILEGED_PREFIX, "HOME=" KELVANO_WINE_UNPRIVILEGED_PREFIX,
          KELVANO_WINE, nobody->Copy(program)};
}

// Where Wine is not Windows: its console on a Unix terminal leaves the terminal's echo on
// until the first key read, and redraws the rows below the prompt by line feeds, which can
// scroll the picture.
OtherHost WineHost() {
  return {"Wine", Host::Windows, true, false, [] { return std::string(); },
          [](const HostRun& run) { return RunOnTerminal(WineCommand(run.variant, run.nobody), run); }};
}

}  // namespace kelvano::test
