// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// One run of the programs on a host, what a person and the disk see after it, and the
// runner that a host of the comparison table brings. The Linux programs and any that run
// behind a command prefix (Wine) go through the pseudo-terminal here; the DOS hosts have
// runners of their own (tests/dos/dos_runner.h).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/runtime.h"
#include "support/as_nobody.h"

namespace kelvano::test {

struct HostRun {
  int variant = 1;
  std::string folder = "";     // the drive's root, which the DOS hosts make the current drive
  std::string keys = "";       // typed at the prompt; none where there is no prompt
  AsNobody* nobody = nullptr;  // run as nobody, where root would be let write anything
  bool redirect = false;       // standard output into a file
  std::string arguments = "";  // after the program's name
  std::string inFolder = "";   // the game's folder below the root, or none
  int runs = 1;                // one after the other, the same keys each time
  bool redirectErrors = false; // standard error into a file
};

struct Seen {
  int status = -1;
  std::vector<std::string> atPrompt;   // the screen when the prompt showed, where a host shows it
  std::vector<std::string> screen;     // all 25 rows, at the end
  std::pair<int, int> cursor;
  std::optional<bool> modeRestored;    // the terminal's modes put back, where there is a terminal
  std::vector<std::uint8_t> target;    // empty when there is no RB.EXE file
  std::string standardOutput;          // when it went into a file
  std::string standardError;           // the same
};

// The game's RB.EXE in folder, or nothing.
std::vector<std::uint8_t> TargetIn(const std::string& folder);

// The command runs in the game's folder on an 80x25 pseudo-terminal: the last run's screen.
using Command = std::vector<std::string>;
Seen RunOnTerminal(const Command& command, const HostRun& run);

// A host that the Linux programs are compared with.
struct OtherHost {
  std::string name;
  Host words;           // whose terms the words after a failure line are said in
  bool showsThePrompt;  // the screen at the prompt is seen
  bool exactPastTheKey; // false: where the key leaves the screen standing, only its closing line agrees
  std::function<std::string()> missing;  // why it cannot run here; empty when it can
  std::function<Seen(const HostRun&)> run;
  // Why a run means nothing on this host (a page has no command line); empty, or no
  // function, when it can make it. Asked with the run's own folder, prepared.
  std::function<std::string(const HostRun&)> cannotRun = nullptr;
};

}  // namespace kelvano::test

// Skips a test whose host cannot run here; with KELVANO_REQUIRE_FREEDOS or
// KELVANO_REQUIRE_BROWSERS set (in CI) fails it.
#define SKIP_WITHOUT(host)                                                                     \
  do {                                                                                        \
    if (const std::string why = (host).missing(); !why.empty()) {                             \
      if (std::getenv("KELVANO_REQUIRE_FREEDOS") != nullptr ||                                \
          std::getenv("KELVANO_REQUIRE_BROWSERS") != nullptr)                                 \
        FAIL() << why;                                                                        \
      GTEST_SKIP() << (host).name << " runs skipped: " << why;                                \
    }                                                                                         \
  } while (false)
