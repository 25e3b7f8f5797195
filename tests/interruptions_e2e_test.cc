// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The real installers interrupted or raced on a terminal: breaks and ending signals in the
// middle of the work, another writer or patcher at the same time, no terminal at all.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "services/runtime.h"
#include "services/stop_words.h"
#include "support/lines.h"
#include "support/as_nobody.h"
#include "support/fault_runs.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/pty_session.h"
#include "support/scan_model.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BreakCase {
  const char* name;
  bool duringPatch;  // else during the scan
  std::string key;   // typed, or
  int signal;        // sent
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

const BreakCase BreakCases[] = {
    {"CtrlBackslashDuringTheScan", false, "\x1c", 0},
    {"SigtermDuringTheScan", false, "", SIGTERM},
    {"CtrlBackslashDuringThePatch", true, "\x1c", 0},
    {"SigtermDuringThePatch", true, "", SIGTERM},
};

class BreakDuringWork : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakDuringWork, StopsAtTheNextConsoleWriteWith255) {
  const BreakCase& c = GetParam();
  TempDir folder;
  TempDir side;
  const std::string target = folder.File("RB.EXE");
  const std::vector<std::uint8_t> example = RepeatedPattern(4);
  PtyOptions options;
  options.workdir = folder.path();
  options.stdoutFile = side.File("stdout");
  options.stderrFile = side.File("stderr");
  const std::string mark = side.File("paused");
  if (c.duringPatch) {
    WriteFile(target, example);
    options.program = Runner;
    // The signal is held while the table goes in, so the pause runs its full time.
    options.args = {"--pause-write", "1", "--pause-ms", "1500", "--pause-mark", mark};
  } else {
    Sparse(target, off_t{3} << 29);  // 1.5 GiB of nothing: a long scan that finds nothing
    options.program = Programs[0];
  }
  const FileSnapshot before = SnapshotOf(target);

  PtySession session(options);
  ASSERT_TRUE(WaitForPrompt(session)) << session.ScreenText();
  session.Type("y");
  int seen = 0;
  if (c.duringPatch) {
    ASSERT_TRUE(session.WaitUntil([&] { return fs::exists(mark); })) << session.ScreenText();
  } else {
    ASSERT_TRUE(session.WaitUntil([&] { return DotsOn(session) >= 3; }, 60s)) << session.ScreenText();
    seen = DotsOn(session);
  }
  if (c.signal != 0) session.Signal(c.signal);
  else session.Type(c.key);
  EXPECT_EQ(session.WaitExit(60s), 255) << session.ScreenText();

  EXPECT_EQ(ReadText(options.stdoutFile), "");
  EXPECT_EQ(ReadText(options.stderrFile), "") << "a break is no failure";
  EXPECT_TRUE(session.ModeRestored());
  if (c.duringPatch) {
    // The table is one step: it is written whole, and the break shows at the line after it.
    EXPECT_EQ(Trimmed(session.Screen()),
              AfterConsent(1, {ProgressLine(example), PatchLine(TargetState::Original), "^C"}));
    EXPECT_EQ(ReadFile(target), Patched(example, 1));
  } else {
    const std::string row = session.Row(ProgressRow);
    EXPECT_TRUE(row.starts_with(ProgressText) && row.ends_with(".^C")) << row;
    // The console write after the break shows it: the dot being written when it came, or
    // the next one.
    EXPECT_GE(DotsOn(session), seen) << row;
    EXPECT_LT(DotsOn(session), kMaxDots) << "the scan ran to its end";
    EXPECT_EQ(Trimmed(session.Screen()).size(), static_cast<std::size_t>(ProgressRow + 1)) << session.ScreenText();
    EXPECT_EQ(session.Cursor(), std::make_pair(ProgressRow + 1, 0));
    EXPECT_EQ(SnapshotOf(target), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, BreakDuringWork, testing::ValuesIn(BreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, WithoutTerminalOrInputTheAnswerIsNo) {
  struct Case {
    const char* name;
    std::optional<std::string> input;
  } cases[] = {{"empty input", std::string()}, {"closed input", std::nullopt}};
  for (const Case& c : cases) {
    for (const int variant : {1, 2}) {
      TempDir folder;
      const std::vector<std::uint8_t> example = RepeatedPattern(4);
      WriteFile(folder.File("RB.EXE"), example);
      const FileSnapshot before = SnapshotOf(folder.File("RB.EXE"));
      const PlainRun run = RunWithoutTerminal(Programs[variant - 1], folder.path(), c.input);
      EXPECT_EQ(run.status, 0) << c.name;
      EXPECT_TRUE(run.out.ends_with("\r\n\r\n" + Cancelled + "\r\n\r\n")) << c.name << "\n" << run.out;
      EXPECT_EQ(run.err, "") << c.name;
      EXPECT_EQ(run.out.find("Checking Files"), std::string::npos) << c.name;
      EXPECT_EQ(SnapshotOf(folder.File("RB.EXE")), before) << c.name;
      EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"RB.EXE"}) << c.name;
    }
  }
}

// A closed standard descriptor is a number the next open takes: RB.EXE must not get it,
// or the console would write its lines into the game.
TEST(Faults, ClosedStandardDescriptorsLeaveTheTargetToThePatch) {
  struct Case {
    const char* name;
    std::optional<std::string> input;
    std::vector<int> closed;
    bool patched;
  } cases[] = {
      {"standard output closed", std::string("y"), {1}, true},
      {"standard output and error closed", std::string("y"), {1, 2}, true},
      {"every standard descriptor closed", std::nullopt, {1, 2}, false},
  };
  for (const Case& c : cases) {
    for (const int variant : {1, 2}) {
      TempDir folder;
      const std::vector<std::uint8_t> example = RepeatedPattern(4);
      WriteFile(folder.File("RB.EXE"), example);
      const PlainRun run = RunWithoutTerminal(Programs[variant - 1], folder.path(), c.input, 10s, {}, c.closed);
      EXPECT_EQ(run.status, 0) << c.name;
      EXPECT_EQ(ReadFile(folder.File("RB.EXE")), c.patched ? Patched(example, variant) : example)
          << c.name << " on variant " << variant;
      EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"RB.EXE"}) << c.name;
    }
  }
}

std::string OnScreen(const PtySession& session) { return session.ScreenText(); }

// The runner (variant 1) on `bytes` in folder, paused at its `pause` (as "--pause-read 2")
// until a signal comes, after the consent; standard error on the terminal unless errors
// names a file.
struct PausedRun {
  PausedRun(const TempDir& folder, std::vector<std::string> pause, const std::string& mark,
            const std::string& pauseMs = "10000", const std::string& errors = {})
      : session([&] {
          PtyOptions options;
          options.program = Runner;
          options.args = pause;
          options.args.insert(options.args.end(), {"--pause-ms", pauseMs, "--pause-mark", mark});
          options.workdir = folder.path();
          options.stdoutFile = folder.File("stdout");
          options.stderrFile = errors;
          return options;
        }()) {
    if (!WaitForPrompt(session)) throw std::runtime_error("no prompt: " + session.ScreenText());
    session.Type("y");
    if (!session.WaitUntil([&] { return fs::exists(mark); }, 10s))
      throw std::runtime_error("never paused: " + session.ScreenText());
  }
  PtySession session;
};


// Another writer at work while the scan is paused after its first block: nothing of ours
// goes in, whatever that writer did, and the words say what it did.
TEST(Faults, TargetChangedDuringTheScanIsNotPatched) {
  const StopWords written = ChangedDuringScan, writtenOrTouched = WrittenOrTouchedDuringScan,
                  renamed = RenamedDuringScan;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    StopWords words;
  } cases[] = {
      {"truncated", [](const std::string& path) { fs::resize_file(path, 0); }, written},
      {"shortened", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }, written},
      {"head rewritten",
       [](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.write("rewritten", 9);
       },
       writtenOrTouched},
      {"grown",
       [](const std::string& path) {
         std::ofstream file(path, std::ios::app | std::ios::binary);
         file << std::string(5000, 'x');
       },
       written},
      {"times set", [](const std::string& path) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24)); },
       writtenOrTouched},
      {"renamed and back",
       [](const std::string& path) {
         fs::rename(path, path + ".moved");
         fs::rename(path + ".moved", path);
       },
       renamed},
      {"linked elsewhere", [](const std::string& path) { fs::create_hard_link(path, path + ".link"); }, renamed},
      {"8 bytes written, its time set back",
       [](const std::string& path) {
         const auto written = fs::last_write_time(path);
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.write("rewritte", 8);
         file.close();
         fs::last_write_time(path, written);
       },
       renamed},
      {"made read-only", [](const std::string& path) { fs::permissions(path, fs::perms(0444)); }, renamed},
      {"replaced by a copy",
       [](const std::string& path) {
         fs::copy_file(path, path + ".copy");
         fs::rename(path + ".copy", path);
       },
       renamed},  // the scanned file, held open, lost its name
  };
  const std::vector<std::uint8_t> target = RecognisedTarget();
  for (const Case& c : cases) {
    TempDir folder;
    TempDir side;
    const std::string path = folder.File("RB.EXE");
    WriteFile(path, target);
    PausedRun run(folder, {"--pause-read", "2"}, side.File("paused"), "10000", side.File("stderr"));
    // Past the clock tick of the scan's look at the file, or a same-size rewrite would not
    // show in its times.
    std::this_thread::sleep_for(20ms);
    c.change(path);
    const std::vector<std::uint8_t> left = ReadFile(path);
    run.session.Signal(SIGCONT);
    EXPECT_EQ(run.session.WaitExit(), 2) << c.name << "\n" << OnScreen(run.session);
    EXPECT_TRUE(IsFailureLine(ReadText(folder.File("stdout")), 2)) << c.name;
    EXPECT_EQ(ReadText(side.File("stderr")), StopReport(1, 2, c.words)) << c.name;
    EXPECT_TRUE(ScanWasTheLastRow(run.session)) << c.name << "\n" << OnScreen(run.session);
    EXPECT_EQ(ReadFile(path), left) << c.name;
    EXPECT_TRUE(run.session.ModeRestored()) << c.name;
  }
}

// The first held in its scan; the second, of either variant, must not touch the file.
TEST(Faults, SecondPatcherStopsAtOnce) {
  const std::vector<std::uint8_t> target = RecognisedTarget();
  for (const int second : {1, 2}) {
    TempDir folder;
    TempDir side;
    const std::string path = folder.File("RB.EXE");
    WriteFile(path, target);
    PausedRun first(folder, {"--pause-read", "2"}, side.File("paused"));

    PtyOptions options = Options(Programs[second - 1], folder.path());
    options.stdoutFile = side.File("stdout");
    options.stderrFile = side.File("stderr");
    PtySession session(options);
    ASSERT_TRUE(WaitForPrompt(session));
    session.Type("y");
    const Clock::time_point consent = Clock::now();
    EXPECT_EQ(session.WaitExit(), 5) << session.ScreenText();
    EXPECT_LT(Clock::now() - consent, 5s);  // a slow machine's moment, far from a wait on the lock
    EXPECT_TRUE(IsFailureLine(ReadText(options.stdoutFile), 5));
    EXPECT_EQ(ReadText(side.File("stderr")),
              StopReport(second, 5, {"another program is patching it",
                                     "wait for the other program to finish, then run again"}));
    EXPECT_EQ(Trimmed(session.Screen()), AfterConsent(second, {}));
    EXPECT_TRUE(session.ModeRestored());
    EXPECT_EQ(ReadFile(path), target) << "the second patcher wrote";

    first.session.Signal(SIGCONT);
    EXPECT_EQ(first.session.WaitExit(), 0) << first.session.ScreenText();
    EXPECT_EQ(ReadFile(path), Patched(target, 1));
  }
}

// An ending signal that comes while the table goes in waits for the whole table and the
// line that says so, then ends the run as it would have, the terminal given back.
TEST(Faults, EndingSignalDuringThePatchWaitsForTheWholeTable) {
  const std::vector<std::uint8_t> example = RepeatedPattern(4);
  for (const int signal : {SIGUSR1, SIGALRM}) {
    TempDir folder;
    TempDir side;
    WriteFile(folder.File("RB.EXE"), example);
    PausedRun run(folder, {"--pause-write", "1"}, side.File("paused"), "2000");
    const Clock::time_point sent = Clock::now();
    run.session.Signal(signal);
    EXPECT_EQ(run.session.WaitExit(15s), 1000 + signal) << strsignal(signal) << "\n" << run.session.ScreenText();
    // The pause ends early on any signal the program lets in.
    EXPECT_GT(Clock::now() - sent, 1s) << strsignal(signal) << ": it did not wait for the paused write";
    EXPECT_TRUE(run.session.ModeRestored()) << strsignal(signal);
    EXPECT_EQ(ReadFile(folder.File("RB.EXE")), Patched(example, 1)) << strsignal(signal);
    EXPECT_EQ(ReadText(folder.File("stdout")), "") << strsignal(signal);
    EXPECT_EQ(run.session.Row(9), PatchLine(TargetState::Original)) << strsignal(signal);
  }
}

// A break that comes while the table goes in and the write then fails: it waits until the
// file is put back and the failure line and its words are out, then shows and ends the
// run with 255 as any break pending at a stop does.
TEST(Faults, BreakHeldThroughThePutBack) {
  const std::vector<std::uint8_t> example = RepeatedPattern(4);
  TempDir folder;
  TempDir side;
  WriteFile(folder.File("RB.EXE"), example);
  PausedRun run(folder, {"--pause-write", "1", "--kind", "write", "--fail", "1", "--error", "short"},
                side.File("paused"), "1000", side.File("stderr"));
  run.session.Type("\x1c");
  EXPECT_EQ(run.session.WaitExit(), 255) << run.session.ScreenText();
  EXPECT_EQ(run.session.Row(9), "^C");
  EXPECT_TRUE(IsFailureLine(ReadText(folder.File("stdout")), 101)) << ReadText(folder.File("stdout"));
  EXPECT_EQ(ReadText(side.File("stderr")), StopReport(1, 101, AsItWas));
  EXPECT_TRUE(run.session.ModeRestored());
  EXPECT_EQ(ReadFile(folder.File("RB.EXE")), example);
}

// While the flush waits, the bytes are written but the user is not yet told.
TEST(Faults, FlushComesBeforeThePatchIsReported) {
  const std::vector<std::uint8_t> example = RepeatedPattern(4);
  TempDir folder;
  TempDir side;
  WriteFile(folder.File("RB.EXE"), example);
  PausedRun run(folder, {"--pause-flush", "1"}, side.File("paused"));
  run.session.WaitUntil([] { return false; }, 300ms);
  EXPECT_TRUE(ScanWasTheLastRow(run.session)) << OnScreen(run.session);
  EXPECT_EQ(ReadFile(folder.File("RB.EXE")), Patched(example, 1));
  run.session.Signal(SIGCONT);
  EXPECT_EQ(run.session.WaitExit(), 0);
  EXPECT_EQ(run.session.Row(9), PatchLine(TargetState::Original));
}

// A break must end the run when the terminal takes no output (suspended, as by Ctrl-S
// elsewhere), and the terminal must be given back.
TEST(Faults, BreakWhileTheTerminalTakesNoOutput) {
  TempDir folder;
  const std::vector<std::uint8_t> example = RepeatedPattern(4);
  WriteFile(folder.File("RB.EXE"), example);
  const FileSnapshot before = SnapshotOf(folder.File("RB.EXE"));
  PtySession session(Options(Programs[0], folder.path()));
  ASSERT_TRUE(WaitForPrompt(session));
  session.SuspendOutput(true);
  session.Type("y");
  session.WaitUntil([] { return false; }, 300ms);  // now stuck on its next line
  ASSERT_FALSE(session.Exited());
  session.Type("\x1c");
  const Clock::time_point sent = Clock::now();
  const int status = session.WaitExit(10s);
  session.SuspendOutput(false);
  EXPECT_EQ(status, 255);
  EXPECT_LT(Clock::now() - sent, 5s);  // a slow machine's moment; stuck, it would not end at all
  EXPECT_TRUE(session.ModeRestored());
  EXPECT_EQ(SnapshotOf(folder.File("RB.EXE")), before);
}

// With no terminal and standard output a pipe that nobody reads and that is full already.
TEST(Faults, SigtermWhileStandardOutputIsAFullPipe) {
  TempDir folder;
  WriteFile(folder.File("RB.EXE"), RepeatedPattern(4));
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, 'f');
  while (write(out[1], filler.data(), filler.size()) > 0) {
  }
  ASSERT_EQ(fcntl(out[1], F_SETFL, 0), 0);
  std::vector<std::string> command = CommandFor(Programs[0]);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(null, 2) < 0 || chdir(folder.path().c_str()) != 0)
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::this_thread::sleep_for(300ms);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "it ended before the signal";
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + 5s;
  while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  const bool ended = Clock::now() < deadline;
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  ASSERT_TRUE(ended) << "SIGTERM did not end it";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
  EXPECT_EQ(ReadFile(folder.File("RB.EXE")), RepeatedPattern(4));
}

}  // namespace
}  // namespace kelvano::test
