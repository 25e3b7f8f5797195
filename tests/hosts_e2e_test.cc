// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// One table of runs for every host the machine has: each case runs on Linux and on the
// other host in folders prepared alike, with the same keys, and then the screens, the
// statuses and every byte of the target are set side by side. A host's runner is the only
// part that knows the host: Windows under Wine (tools/wine-tests.sh), DOSBox and FreeDOS
// in QEMU (tools/dos-tests.sh), the page in Chromium and Firefox (tools/web-tests.sh).
// Without one configured there is nothing to compare.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "patcher/outcome.h"
#include "support/as_nobody.h"
#include "support/host_run.h"
#include "support/host_words.h"
#include "services/closing_lines.h"
#include "services/stop_words.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/targets.h"
#ifdef KELVANO_WINE_BUILD
#include "wine/wine_runner.h"
#endif
#ifdef KELVANO_DOS_BUILD
#include "dos/dos_runner.h"
#endif
#ifdef KELVANO_WEB_PAGE
#include "web/web_runner.h"
#endif

namespace kelvano::test {
namespace {

namespace fs = std::filesystem;

enum class Left { Untouched, Changed, NoFile };

struct HostsCase {
  std::string name;
  std::function<void(const std::string& folder)> prepare;
  std::vector<int> variants;
  std::string keys;
  int status;  // so that both hosts cannot be wrong alike
  Left left;   // the target after the run against before it
  int before = 0;         // the program that patched the target first, or 0
  bool readOnly = false;  // RB.EXE read-only: as root, run as nobody on every host
  bool redirect = false;
  std::string arguments = "";
  std::string inFolder = "";  // where prepare put the game, below the drive's root
  int runs = 1;
  RunCause cause = RunCause::None;  // of the status, as both hosts tell it
};

void Target(const std::string& folder, const std::vector<std::uint8_t>& bytes) {
  WriteFile(folder + "/RB.EXE", bytes);
}
void Sample(const std::string& folder) { Target(folder, RecognisedTarget()); }

std::string CheckNotFoundOn(Host host) {
  switch (host) {
    case Host::Posix: return std::string(TextFor<Host::Posix>(CheckNotFoundLine));
    case Host::Windows: return std::string(TextFor<Host::Windows>(CheckNotFoundLine));
    case Host::Dos: return std::string(TextFor<Host::Dos>(CheckNotFoundLine));
    case Host::Web: return std::string(TextFor<Host::Web>(CheckNotFoundLine));
  }
  return {};
}

std::vector<HostsCase> Cases() {
  const auto nothing = [](const std::string&) {};
  // KELVANO1's first 25 bytes: its records 1 to 5 and two of its tail, nothing that says whose.
  const auto cutShort = [](const std::string& f) { Target(f, PatchedUpTo(RecognisedTarget(), 1, 25)); };
  // KELVANO1's write from its 03 at +299 on: its own code, without the calls.
  const auto tailOnly = [](const std::string& f) { Target(f, PatchedFrom(RecognisedTarget(), 1, 18)); };
  const auto inGames = [](const std::string& f) {
    fs::create_directories(f + "/GAMES/RB");
    Sample(f + "/GAMES/RB");
  };
  return {
      {"FirstScreenThenRefusal", Sample, {1, 2}, "n", 0, Left::Untouched},
      {"PatchOfTheSample", Sample, {1, 2}, "y", 0, Left::Changed},
      {"NotFound", nothing, {1}, "y", 0, Left::NoFile},
      {"Unrecognised", [](const std::string& f) { Target(f, RandomBytes(50000, 7, Signatures::kAvoided)); }, {1},
       "y", 0, Left::Untouched},
      {"SmallExampleLengthened", [](const std::string& f) { Target(f, RepeatedPattern(4)); }, {2}, "y", 0,
       Left::Changed},
      {"ReadOnly", Sample, {1}, "y", 5, Left::Untouched, 0, true, false, "", "", 1, RunCause::ReadOnlyFile},
      {"ReadOnlyFailureLineRedirected", Sample, {2}, "y", 5, Left::Untouched, 0, true, true, "", "", 1,
       RunCause::ReadOnlyFile},
      {"FolderNamedRbExe", [](const std::string& f) { fs::create_directory(f + "/RB.EXE"); }, {1}, "y", 5,
       Left::NoFile, 0, false, false, "", "", 1, RunCause::Folder},
      {"SecondOverFirst", Sample, {2}, "y", 0, Left::Changed, 1},
      {"FirstOverSecondRefused", Sample, {1}, "y", 0, Left::Untouched, 2},
      {"GameInAFolder", inGames, {2}, "y", 0, Left::Changed, 0, false, false, "", "GAMES/RB"},
      {"TwoRunsInOneSession", Sample, {1}, "y", 0, Left::Changed, 0, false, false, "", "", 2},
      {"Version", Sample, {2}, "", 0, Left::Untouched, 0, false, false, "--version"},
      {"RefusedArgument", Sample, {1}, "", 1, Left::Untouched, 0, false, false, "--bogus"},
      // The check: one line and a status per state, nothing written, on every host.
      {"CheckOriginal", Sample, {1, 2}, "", CheckStatusOf(TargetState::Original),
       Left::Untouched, 0, false, false, "--check"},
      {"CheckOwnWholePatch", Sample, {2}, "", CheckStatusOf(TargetState::OwnWhole),
       Left::Untouched, 2, false, false, "/CHECK"},
      {"CheckBegun", cutShort, {1, 2}, "", CheckStatusOf(TargetState::Begun),
       Left::Untouched, 0, false, false, "--check"},
      {"CheckCutShort", tailOnly, {1}, "", CheckStatusOf(TargetState::OwnPart),
       Left::Untouched, 0, false, false, "--check"},
      {"CheckOtherWholePatch", Sample, {1}, "", CheckStatusOf(TargetState::OtherWhole),
       Left::Untouched, 2, false, false, "/check"},
      {"CheckOtherCutShort", tailOnly, {2}, "", CheckStatusOf(TargetState::OtherPartOrMix),
       Left::Untouched, 0, false, false, "/CHECK"},
      {"CheckUnknown", [](const std::string& f) { Target(f, RepeatedPattern(3)); }, {1}, "",
       CheckStatusOf(TargetState::Unknown), Left::Untouched, 0, false, false, "--check"},
      {"CheckReadOnly", Sample, {2}, "", CheckStatusOf(TargetState::Original),
       Left::Untouched, 0, true, false, "--check"},
      // No RB.EXE to check: the failure line and the host's words for it.
      {"CheckNotFound", nothing, {1}, "", 2, Left::NoFile, 0, false, false, "--check"},
      {"CutShortCompleted", cutShort, {1}, "y", 0, Left::Changed},
  };
}

Seen RunLinux(const HostRun& run) {
  const std::string program = run.variant == 1 ? KELVANO1_PATH : KELVANO2_PATH;
  return RunOnTerminal({run.nobody != nullptr ? run.nobody->Copy(program) : program}, run);
}

// A drive's root in a folder of its own, as the DOS hosts need it.
struct Drive {
  Drive() : root(top.path() + "/C") { fs::create_directory(root); }
  TempDir top;
  std::string root;
};

struct HostCaseVariant {
  const OtherHost* host;
  const HostsCase* c;
  int variant;
};

void PrintTo(const HostCaseVariant& p, std::ostream* out) {
  *out << p.host->name << " " << p.c->name << " KELVANO" << p.variant;
}

class HostsAgree : public testing::TestWithParam<HostCaseVariant> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostsAgree);

TEST_P(HostsAgree, ScreensStatusesAndBytes) {
  const OtherHost& host = *GetParam().host;
  const HostsCase& c = *GetParam().c;
  const int variant = GetParam().variant;
  SKIP_WITHOUT(host);
  std::optional<AsNobody> nobody;
  if (c.readOnly && AsNobody::Needed()) {
    nobody = AsNobody::Find();
    ASSERT_TRUE(nobody) << "no user nobody";
  }
  Drive linux, other;
  for (const Drive* drive : {&linux, &other}) {
    c.prepare(drive->root);
    if (nobody) {
      AsNobody::Open(drive->top.path());
      AsNobody::Open(drive->root);
    }
  }
  if (host.cannotRun) {
    const HostRun there{variant, other.root, c.keys, nobody ? &*nobody : nullptr, c.redirect, c.arguments, c.inFolder, c.runs};
    if (const std::string why = host.cannotRun(there); !why.empty()) GTEST_SKIP() << why;
  }
  if (c.before != 0) {
    ASSERT_EQ(RunLinux({.variant = c.before, .folder = linux.root, .keys = "y"}).status, 0);
    ASSERT_EQ(host.run({.variant = c.before, .folder = other.root, .keys = "y"}).status, 0);
    ASSERT_EQ(TargetIn(linux.root), TargetIn(other.root));
  }
  const std::vector<std::uint8_t> original = TargetIn(linux.root + "/" + c.inFolder);
  if (c.readOnly) {
    for (const Drive* drive : {&linux, &other}) {
      const std::string target = drive->root + "/RB.EXE";
      chmod(target.c_str(), 0444);
      // The user's own file, which only its mode keeps from being written.
      if (nobody) {
        ASSERT_EQ(chown(target.c_str(), nobody->Uid(), static_cast<gid_t>(-1)), 0);
      }
    }
  }

  HostRun run{variant, linux.root, c.keys, nobody ? &*nobody : nullptr, c.redirect, c.arguments, c.inFolder, c.runs};
  const Seen onLinux = RunLinux(run);
  run.folder = other.root;
  const Seen onOther = host.run(run);
  // The words after a failure line are said in the other host's terms: the Linux screen with those.
  Seen expected = onLinux;
  const std::string notFound(TextFor<Host::Posix>(CheckNotFoundLine));
  if (std::find(onLinux.screen.begin(), onLinux.screen.end(), notFound) != onLinux.screen.end()) {
    // The check's words for a missing RB.EXE, which have no failure line.
    EXPECT_TRUE(SwapWrappedLine(expected.screen, expected.cursor, notFound, CheckNotFoundOn(host.words), host.words));
  } else if (WordsFor(static_cast<std::uint16_t>(onLinux.status))) {
    const auto swapped = [&](bool asItWas) {
      return SwapWrappedLine(expected.screen, expected.cursor,
                             HostStopReport(Host::Posix, variant, onLinux.status, c.cause, asItWas),
                             HostStopReport(host.words, variant, onLinux.status, c.cause, asItWas), host.words);
    };
    EXPECT_TRUE(swapped(false) || swapped(true)) << "no words on the Linux screen";
  }
  // The refusal points to the help as the host's users ask for it.
  if (onLinux.status == RefusedArgumentsExitStatus && host.words != Host::Posix) {
    const std::string name = "KELVANO" + std::to_string(variant);
    const std::string said = name + ": unexpected argument '" + c.arguments + "'; try '" + name;
    EXPECT_TRUE(SwapWrappedLine(expected.screen, expected.cursor, said + " --help'", said + " /?'", host.words))
        << "no refusal on the Linux screen";
  }
  EXPECT_EQ(onOther.status, onLinux.status);
  if (host.showsThePrompt) {
    EXPECT_EQ(onOther.atPrompt, onLinux.atPrompt);
  }
  if (host.exactPastTheKey || c.keys != "n") {  // a refusal leaves the first screen standing
    EXPECT_EQ(onOther.screen, expected.screen);
    EXPECT_EQ(onOther.cursor, expected.cursor);
  } else {
    ASSERT_FALSE(Trimmed(onOther.screen).empty());
    EXPECT_EQ(Trimmed(onOther.screen).back(), Trimmed(onLinux.screen).back());
  }
  EXPECT_EQ(onOther.target, onLinux.target) << "the targets differ";
  EXPECT_EQ(onOther.standardOutput, onLinux.standardOutput);
  EXPECT_EQ(onLinux.modeRestored, true);
  if (onOther.modeRestored) {
    EXPECT_TRUE(*onOther.modeRestored);
  }

  EXPECT_EQ(onLinux.status, c.status);
  if (c.redirect) {
    EXPECT_TRUE(IsFailureLine(onOther.standardOutput, c.status)) << onOther.standardOutput;
  }
  switch (c.left) {
    case Left::Untouched: EXPECT_EQ(onLinux.target, original); break;
    case Left::Changed: EXPECT_TRUE(!onLinux.target.empty() && onLinux.target != original) << "not changed"; break;
    case Left::NoFile: EXPECT_TRUE(onLinux.target.empty()); break;
  }
}

// Every case on each of these hosts, a test for each variant it runs.
[[maybe_unused]] std::vector<HostCaseVariant> Runs(const std::vector<OtherHost>& hosts) {
  static const std::vector<HostsCase> cases = Cases();
  std::vector<HostCaseVariant> runs;
  for (const OtherHost& host : hosts)
    for (const HostsCase& c : cases)
      for (const int variant : c.variants) runs.push_back({&host, &c, variant});
  return runs;
}

[[maybe_unused]] std::string RunName(const testing::TestParamInfo<HostCaseVariant>& info) {
  return info.param.host->name + "_" + info.param.c->name + "_" + std::to_string(info.param.variant);
}

#ifdef KELVANO_WINE_BUILD
const std::vector<OtherHost>& WineHosts() {
  static const std::vector<OtherHost> hosts{WineHost()};
  return hosts;
}
INSTANTIATE_TEST_SUITE_P(Wine, HostsAgree, testing::ValuesIn(Runs(WineHosts())), RunName);
#endif
#ifdef KELVANO_DOS_BUILD
const std::vector<OtherHost>& DosHosts() {
  static const std::vector<OtherHost> hosts{DosHost(DosBox()), DosHost(DosBoxFloppyImage()),
                                            DosHost(DosBoxDiskImage()), DosHost(FreeDos())};
  return hosts;
}
INSTANTIATE_TEST_SUITE_P(Dos, HostsAgree, testing::ValuesIn(Runs(DosHosts())), RunName);
#endif
#ifdef KELVANO_WEB_PAGE
const std::vector<OtherHost>& WebHosts() {
  static const std::vector<OtherHost> hosts{WebHost("chromium"), WebHost("firefox")};
  return hosts;
}
INSTANTIATE_TEST_SUITE_P(Web, HostsAgree, testing::ValuesIn(Runs(WebHosts())), RunName);
#endif

}  // namespace
}  // namespace kelvano::test
