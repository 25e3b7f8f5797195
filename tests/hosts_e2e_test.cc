// One table of runs for every host a build is compared with: the same folder, the same
// keys, then the screens, the statuses and every byte of the target set side by side.
// The other host runs behind a command prefix: Wine and a Windows build (see
// tools/wine-tests.sh); without one configured there is nothing to compare.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "support/host_words.h"
#include "support/installer_run.h"
#include "support/pty_session.h"
#include "support/targets.h"

#ifdef KELVANO_WINE_BUILD

namespace kelvano::test {
namespace {

namespace fs = std::filesystem;

struct HostsCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  std::string keys;
  bool unprivileged;  // as root a read-only file opens for writing, on both hosts
  std::vector<int> variants;
  int status;     // so that both hosts cannot be wrong alike
  bool patched;
};

void PrintTo(const HostsCase& c, std::ostream* out) { *out << c.name; }

void Sample(const TempDir& folder) { WriteFile(folder.File("RB.EXE"), RecognisedTarget()); }

const HostsCase Cases[] = {
    {"FirstScreenThenRefusal", Sample, "n", false, {1, 2}, 0, false},
    {"PatchOfTheSample", Sample, "y", false, {1, 2}, 0, true},
    {"NotFound", [](const TempDir&) {}, "y", false, {1}, 0, false},
    {"ReadOnly",
     [](const TempDir& folder) {
       Sample(folder);
       fs::permissions(folder.File("RB.EXE"), fs::perms(0444));
     },
     "y", true, {1}, 5, false},
    {"FolderNamedRbExe", [](const TempDir& folder) { fs::create_directory(folder.File("RB.EXE")); }, "y",
     false, {1}, 5, false},
};

// What a person and the disk see after a run.
struct Seen {
  int status;
  std::vector<std::string> atPrompt;
  std::vector<std::string> screen;
  std::pair<int, int> cursor;
  bool modeRestored;
  std::vector<std::uint8_t> target;  // empty for a folder or nothing
};

// The programs copied where an unprivileged user may run them, with the rights dropped
// in the child.
struct Unprivileged {
  explicit Unprivileged(const passwd& user) : uid(user.pw_uid), gid(user.pw_gid) {
    fs::permissions(bin.path(), fs::perms(0755));
  }
  std::string Copy(const std::string& program) {
    const std::string copy = bin.File(fs::path(program).filename().string());
    if (!fs::exists(copy)) fs::copy_file(program, copy);
    fs::permissions(copy, fs::perms(0755));
    return copy;
  }
  std::function<void()> Drop() const {
    return [uid = uid, gid = gid] {
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
        throw std::runtime_error("dropping rights");
    };
  }
  uid_t uid;
  gid_t gid;
  TempDir bin;
};

// A host is the command that runs a variant: the program alone, or behind a prefix.
using Command = std::vector<std::string>;

Command LinuxCommand(int variant, Unprivileged* user) {
  const std::string program = variant == 1 ? KELVANO1_PATH : KELVANO2_PATH;
  return {user != nullptr ? user->Copy(program) : program};
}

// Each user has a Wine folder of its own, started before the tests (tools/wine-tests.sh).
Command WineCommand(int variant, Unprivileged* user) {
  const std::string program = std::string(KELVANO_WINE_BUILD) + (variant == 1 ? "/KELVANO1.EXE" : "/KELVANO2.EXE");
  if (user == nullptr) return {KELVANO_WINE, program};
  return {"/usr/bin/env", "WINEPREFIX=" KELVANO_WINE_UNPRIVILEGED_PREFIX, "HOME=" KELVANO_WINE_UNPRIVILEGED_PREFIX,
          KELVANO_WINE, user->Copy(program)};
}

Seen RunOn(const Command& command, const HostsCase& c, Unprivileged* user) {
  TempDir folder;
  c.prepare(folder);
  PtyOptions options = Options(command.front(), folder.path());
  options.args.assign(command.begin() + 1, command.end());
  if (user != nullptr) {
    fs::permissions(folder.path(), fs::perms(0755));
    options.childSetup = user->Drop();
  }
  PtySession session(options);
  EXPECT_TRUE(WaitForPrompt(session, 20s)) << command.front() << "\n" << session.ScreenText();
  const std::vector<std::string> atPrompt = session.Screen();
  session.Type(c.keys);
  const int status = session.WaitExit(20s);
  Seen seen{status, atPrompt, Trimmed(session.Screen()), session.Cursor(), session.ModeRestored(), {}};
  if (fs::is_regular_file(folder.File("RB.EXE"))) seen.target = ReadFile(folder.File("RB.EXE"));
  return seen;
}

class HostsAgree : public testing::TestWithParam<HostsCase> {};

TEST_P(HostsAgree, ScreensStatusesAndBytes) {
  const HostsCase& c = GetParam();
  std::optional<Unprivileged> user;
  if (c.unprivileged && geteuid() == 0) {
    const passwd* entry = getpwnam("nobody");
    ASSERT_NE(entry, nullptr) << "no user nobody";
    user.emplace(*entry);
  }
  Unprivileged* as = user ? &*user : nullptr;
  for (const int variant : c.variants) {
    SCOPED_TRACE("variant " + std::to_string(variant));
    const Seen native = RunOn(LinuxCommand(variant, as), c, as);
    const Seen wine = RunOn(WineCommand(variant, as), c, as);
    // The words after a failure line are said in Windows terms: the Linux screen with those.
    Seen expected = native;
    if (WordsFor(static_cast<std::uint16_t>(native.status))) {
      expected.screen.resize(25);
      EXPECT_TRUE(SwapWrappedLine(expected.screen, expected.cursor,
                                  HostStopReport(Host::Posix, variant, native.status),
                                  HostStopReport(Host::Windows, variant, native.status)))
          << "no words on the Linux screen";
      expected.screen = Trimmed(expected.screen);
    }
    EXPECT_EQ(wine.status, native.status);
    EXPECT_EQ(wine.atPrompt, native.atPrompt);
    if (c.keys == "y") {
      EXPECT_EQ(wine.screen, expected.screen);
      EXPECT_EQ(wine.cursor, expected.cursor);
    } else {
      // Where Wine is not Windows: its console on a Unix terminal leaves the terminal's
      // echo on until the first key read, and redraws the rows below the prompt by line
      // feeds, which can scroll the picture. Past the prompt only the closing line is
      // compared when the screen is not cleared after the key.
      ASSERT_FALSE(wine.screen.empty());
      EXPECT_EQ(wine.screen.back(), native.screen.back());
    }
    EXPECT_EQ(wine.target, native.target) << "the targets differ";
    EXPECT_TRUE(native.modeRestored);
    EXPECT_TRUE(wine.modeRestored);
    EXPECT_EQ(native.status, c.status);
    if (!native.target.empty()) {
      EXPECT_EQ(native.target != RecognisedTarget(), c.patched);
    }
  }
}

// --help and /? as a Windows user meets them: the Windows text into a file and on the
// console, the cursor at the start of the line after it; RB.EXE untouched.
TEST(WineHelp, TheUsageInWindowsTerms) {
  for (const int variant : {1, 2}) {
    const std::string usage = HostUsage(Host::Windows, variant);
    for (const std::string argument : {"--help", "/?"}) {
      SCOPED_TRACE("KELVANO" + std::to_string(variant) + " " + argument);
      TempDir folder, side;
      Sample(folder);
      const Command command = WineCommand(variant, nullptr);
      PtyOptions options = Options(command.front(), folder.path());
      options.args.assign(command.begin() + 1, command.end());
      options.args.push_back(argument);
      PtyOptions toFile = options;
      toFile.stdoutFile = side.File("out");
      {
        PtySession session(toFile);
        EXPECT_EQ(session.WaitExit(20s), 0);
      }
      EXPECT_EQ(ReadText(toFile.stdoutFile), usage);

      PtySession session(options);
      EXPECT_EQ(session.WaitExit(20s), 0);
      std::vector<std::string> rows;
      std::istringstream lines(usage);
      for (std::string line; std::getline(lines, line);) rows.push_back(line);
      EXPECT_EQ(Trimmed(session.Screen()), rows);
      EXPECT_EQ(session.Cursor(), (std::pair<int, int>{static_cast<int>(rows.size()), 0}));
      EXPECT_TRUE(session.ModeRestored());
      EXPECT_EQ(ReadFile(folder.File("RB.EXE")), RecognisedTarget());
      EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"RB.EXE"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Wine, HostsAgree, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<HostsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvano::test

#endif
