// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What became of RB.EXE, as the user is told it: a kill at any moment of the patch, every
// signal at the prompt and while the table goes in, a signal with a failed put-back, a
// change that no time shows, a short read, failed closes, and patchers without locks.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "patcher/patch_table.h"
#include "services/stop_words.h"
#include "support/lines.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/pty_session.h"
#include "support/scan_model.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string Runners[] = {KELVANO_FAULT_RUNNER1_PATH, KELVANO_FAULT_RUNNER2_PATH};
const std::string Programs[] = {KELVANO1_PATH, KELVANO2_PATH};

// Three blocks for the scan; the first match far enough in that the span lies inside, two
// more inside it but between the records, so that a patched copy is still recognised, and
// one past the span, read again on its own.
std::vector<std::uint8_t> Example() { return RecognisedTarget(6000, {1000, 1300, 1400, 5000}); }

// The runner of a variant on RB.EXE in a folder of its own, answered with Y; standard
// output and error in files beside it.
struct RunnerRun {
  RunnerRun(int variant, const std::vector<std::uint8_t>& bytes, std::vector<std::string> args)
      : target(folder.File("RB.EXE")), mark(side.File("paused")) {
    WriteFile(target, bytes);
    PtyOptions options;
    options.program = Runners[variant - 1];
    options.args = std::move(args);
    options.args.insert(options.args.end(), {"--pause-mark", mark, "--trace", side.File("trace")});
    options.workdir = folder.path();
    options.stdoutFile = side.File("stdout");
    options.stderrFile = side.File("stderr");
    session.emplace(options);
    if (!WaitForPrompt(*session)) throw std::runtime_error("no prompt: " + session->ScreenText());
    session->Type("y");
  }
  // Until the runner stands in its pause.
  bool Paused() {
    return session->WaitUntil([&] { return fs::exists(mark) || session->Exited(); }, 10s) && fs::exists(mark);
  }
  std::string Out() const { return ReadText(side.File("stdout")); }
  std::string Err() const { return ReadText(side.File("stderr")); }
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::istringstream lines(ReadText(side.File("trace")));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    return calls;
  }
  TempDir folder;
  TempDir side;
  std::string target;
  std::string mark;
  std::optional<PtySession> session;
};

// The calls of a clean run of a variant on the example.
std::vector<std::string> CleanCalls(int variant) {
  RunnerRun run(variant, Example(), {});
  EXPECT_EQ(run.session->WaitExit(), 0) << run.session->ScreenText();
  return run.Calls();
}

class EveryMomentOfThePatch : public testing::TestWithParam<int> {};

// SIGKILL before each file call from the patch's open on, and after the last: RB.EXE is
// the original or the whole patch, never a mix.
TEST_P(EveryMomentOfThePatch, AKillLeavesTheTargetWholeOrUntouched) {
  const int variant = GetParam();
  const std::vector<std::uint8_t> original = Example();
  const std::vector<std::uint8_t> complete = Patched(original, variant);
  const std::vector<std::string> calls = CleanCalls(variant);
  std::size_t opens = 0, patchOpen = 0;
  for (std::size_t i = 0; i < calls.size() && patchOpen == 0; ++i)
    if (calls[i].starts_with("open ") && ++opens == 3) patchOpen = i + 1;
  ASSERT_GT(patchOpen, 0u) << "no patch open in the clean run";
  int whole = 0;
  for (std::size_t n = patchOpen; n <= calls.size(); ++n) {
    const std::string label = "killed before call " + std::to_string(n) + " (" + calls[n - 1] + ")";
    RunnerRun run(variant, original, {"--pause-call", std::to_string(n), "--pause-ms", "10000"});
    ASSERT_TRUE(run.Paused()) << label << "\n" << run.session->ScreenText();
    run.session->Signal(SIGKILL);
    EXPECT_EQ(run.session->WaitExit(), 1000 + SIGKILL) << label;
    const std::vector<std::uint8_t> after = ReadFile(run.target);
    EXPECT_TRUE(after == original || after == complete) << label << ": neither untouched nor whole";
    whole += after == complete;
  }
  EXPECT_GT(whole, 0) << "no kill came after the write";
}

INSTANTIATE_TEST_SUITE_P(Outcome, EveryMomentOfThePatch, testing::Values(1, 2),
                         [](const auto& info) { return "Variant" + std::to_string(info.param); });

struct SignalCase {
  const char* name;
  int signal;
  bool isBreak;  // shown as ^C, status 255
  bool fault = false;  // never blocked: its handler holds it, and so ends the runner's pause
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// Every signal that ends the program and can be sent from outside, fault signals
// included; SIGKILL and SIGSTOP cannot be answered.
std::vector<SignalCase> EndingSignals() {
  std::vector<SignalCase> cases = {
      {"SIGHUP", SIGHUP, true},       {"SIGINT", SIGINT, true},       {"SIGQUIT", SIGQUIT, true},
      {"SIGTERM", SIGTERM, true},     {"SIGILL", SIGILL, false, true}, {"SIGTRAP", SIGTRAP, false, true},
      {"SIGABRT", SIGABRT, false},    {"SIGBUS", SIGBUS, false, true}, {"SIGSEGV", SIGSEGV, false, true},
      {"SIGSYS", SIGSYS, false, true}, {"SIGUSR1", SIGUSR1, false},   {"SIGUSR2", SIGUSR2, false},
      {"SIGALRM", SIGALRM, false},    {"SIGSTKFLT", SIGSTKFLT, false}, {"SIGXCPU", SIGXCPU, false},
      {"SIGVTALRM", SIGVTALRM, false}, {"SIGPROF", SIGPROF, false},   {"SIGIO", SIGIO, false},
      {"SIGPWR", SIGPWR, false},      {"SIGFPE", SIGFPE, false, true},
  };
  // The C library keeps these two for itself (thread cancellation, set*id across threads),
  // so its own calls cannot catch or block them.
  cases.push_back({"Signal32", 32, false});
  cases.push_back({"Signal33", 33, false});
  cases.push_back({"SIGRTMIN", SIGRTMIN, false});
  cases.push_back({"SIGRTMIN_5", SIGRTMIN + 5, false});
  cases.push_back({"SIGRTMAX", SIGRTMAX, false});
  return cases;
}

class EverySignal : public testing::TestWithParam<SignalCase> {};

int StatusFor(const SignalCase& c) { return c.isBreak ? 255 : 1000 + c.signal; }

// At the prompt: the terminal comes back in the shell's mode whatever the signal.
TEST_P(EverySignal, AtThePromptGivesTheTerminalBack) {
  const SignalCase& c = GetParam();
  TempDir folder;
  const std::vector<std::uint8_t> original = Example();
  WriteFile(folder.File("RB.EXE"), original);
  PtySession session(Options(Programs[0], folder.path()));
  ASSERT_TRUE(WaitForPrompt(session));
  session.Signal(c.signal);
  EXPECT_EQ(session.WaitExit(), StatusFor(c)) << session.ScreenText();
  EXPECT_TRUE(session.ModeRestored());
  if (c.isBreak) {
    EXPECT_EQ(session.Row(PromptRow), std::string(PromptText) + " ^C");
  }
  EXPECT_EQ(ReadFile(folder.File("RB.EXE")), original);
}

// During a long scan (1.5 GiB of nothing): the terminal comes back in the shell's mode, and
// a break shows after the dots.
TEST_P(EverySignal, DuringTheScanGivesTheTerminalBack) {
  const SignalCase& c = GetParam();
  TempDir folder;
  const std::string target = folder.File("RB.EXE");
  {
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{3} << 29), 0);
    close(fd);
  }
  PtySession session(Options(Programs[0], folder.path()));
  ASSERT_TRUE(WaitForPrompt(session));
  session.Type("y");
  // The run of dots after the text: an emulator may put its own line behind them.
  const auto dots = [&] {
    const std::string row = session.Row(ProgressRow);
    if (!row.starts_with(ProgressText)) return std::size_t{0};
    const std::size_t end = row.find_first_not_of('.', ProgressText.size());
    return (end == std::string::npos ? row.size() : end) - ProgressText.size();
  };
  ASSERT_TRUE(session.WaitUntil([&] { return dots() >= 3; }, 60s)) << session.ScreenText();
  session.Signal(c.signal);
  EXPECT_EQ(session.WaitExit(60s), StatusFor(c)) << session.ScreenText();
  EXPECT_TRUE(session.ModeRestored());
  EXPECT_LT(dots(), 40u) << "the scan ran to its end";
  if (c.isBreak) {
    EXPECT_TRUE(session.Row(ProgressRow).ends_with(".^C")) << session.ScreenText();
  }
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, off_t{3} << 29);
  EXPECT_EQ(after.st_blocks, 0) << "something was written";
}

// In a table slowed at its write: the signal waits for the whole table and the line that
// says so, then acts.
TEST_P(EverySignal, DuringTheTableWaitsUntilThePatchIsSaid) {
  const SignalCase& c = GetParam();
  const std::vector<std::uint8_t> original = Example();
  RunnerRun run(1, original, {"--pause-write", "1", "--pause-ms", "600"});
  ASSERT_TRUE(run.Paused()) << run.session->ScreenText();
  const Clock::time_point sent = Clock::now();
  run.session->Signal(c.signal);
  EXPECT_EQ(run.session->WaitExit(), StatusFor(c)) << run.session->ScreenText();
  if (!c.fault) {
    EXPECT_GT(Clock::now() - sent, 400ms) << "it did not wait for the paused write";
  }
  EXPECT_EQ(run.session->Row(9), PatchLine(TargetState::Original)) << run.session->ScreenText();
  EXPECT_EQ(run.session->Row(10), c.isBreak ? "^C" : "");
  EXPECT_TRUE(run.session->ModeRestored());
  EXPECT_EQ(ReadFile(run.target), Patched(original, 1));
  EXPECT_EQ(run.Out(), "");
  EXPECT_EQ(run.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(Outcome, EverySignal, testing::ValuesIn(EndingSignals()),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal takes no output for a moment (suspended, as by Ctrl-S) while a held signal
// waits: the line that says RB.EXE is patched goes out once it takes output again, and only
// then does the signal act.
TEST(Outcome, ATerminalBusyForAMomentStillShowsThePatch) {
  for (const SignalCase& c : {SignalCase{"SIGTERM", SIGTERM, true}, SignalCase{"SIGUSR1", SIGUSR1, false}}) {
    const std::vector<std::uint8_t> original = Example();
    RunnerRun run(1, original, {"--pause-write", "1", "--pause-ms", "300"});
    ASSERT_TRUE(run.Paused()) << c.name;
    run.session->SuspendOutput(true);
    run.session->Signal(c.signal);
    run.session->WaitUntil([] { return false; }, 1s);  // the table is in, its line waits
    const bool endedSilently = run.session->Exited();
    run.session->SuspendOutput(false);
    EXPECT_FALSE(endedSilently) << c.name << ": it gave up on the terminal at once";
    EXPECT_EQ(run.session->WaitExit(), StatusFor(c)) << c.name << "\n" << run.session->ScreenText();
    EXPECT_EQ(run.session->Row(9), PatchLine(TargetState::Original)) << c.name << "\n" << run.session->ScreenText();
    EXPECT_EQ(run.session->Row(10), c.isBreak ? "^C" : "") << c.name;
    EXPECT_TRUE(run.session->ModeRestored()) << c.name;
    EXPECT_EQ(ReadFile(run.target), Patched(original, 1)) << c.name;
  }
}

// The same for the failure line and its words, on the terminal as standard output and
// error: a held signal, a flush and put-back that fail, and a terminal busy meanwhile.
TEST(Outcome, ATerminalBusyForAMomentStillShowsTheFailure) {
  TempDir folder;
  TempDir side;
  const std::vector<std::uint8_t> original = Example();
  WriteFile(folder.File("RB.EXE"), original);
  PtyOptions options = Options(Runners[0], folder.path());
  options.args = {"--pause-write", "1", "--pause-ms", "300", "--pause-mark", side.File("paused"),
                  "--kind", "flush", "--fail", "1", "--onward", "--error", "EIO"};
  PtySession session(options);
  ASSERT_TRUE(WaitForPrompt(session));
  session.Type("y");
  ASSERT_TRUE(session.WaitUntil([&] { return fs::exists(side.File("paused")); }, 10s)) << session.ScreenText();
  session.SuspendOutput(true);
  session.Signal(SIGUSR1);
  session.WaitUntil([] { return false; }, 1s);
  const bool endedSilently = session.Exited();
  session.SuspendOutput(false);
  EXPECT_FALSE(endedSilently) << "it gave up on the terminal at once";
  EXPECT_EQ(session.WaitExit(), 1000 + SIGUSR1) << session.ScreenText();
  EXPECT_TRUE(IsFailureLine(session.Row(9) + "\r\n", 160)) << session.ScreenText();
  EXPECT_EQ(session.Row(10) + session.Row(11) + "\n", StopReport(1, 160, PartlyPatched)) << session.ScreenText();
  EXPECT_TRUE(session.ModeRestored());
  EXPECT_EQ(ReadFile(folder.File("RB.EXE")), original);
}

// A signal held through the table, then the flush fails and keeps failing, the put-back's
// too: the failure line and "may be partly patched" go out before the signal acts.
TEST(Outcome, ASignalWithAFailedPutBackStillSaysPartlyPatched) {
  for (const SignalCase& c : {SignalCase{"SIGTERM", SIGTERM, true}, SignalCase{"SIGUSR1", SIGUSR1, false}}) {
    const std::vector<std::uint8_t> original = Example();
    RunnerRun run(1, original,
            {"--pause-write", "1", "--pause-ms", "600", "--kind", "flush", "--fail", "1", "--onward", "--error", "EIO"});
    ASSERT_TRUE(run.Paused()) << c.name;
    run.session->Signal(c.signal);
    EXPECT_EQ(run.session->WaitExit(), StatusFor(c)) << c.name << "\n" << run.session->ScreenText();
    EXPECT_TRUE(IsFailureLine(run.Out(), 160)) << c.name << ": " << run.Out();
    EXPECT_EQ(run.Err(), StopReport(1, 160, PartlyPatched)) << c.name;
    EXPECT_EQ(run.session->Row(9), c.isBreak ? "^C" : "") << c.name;
    EXPECT_TRUE(run.session->ModeRestored()) << c.name;
    // Put back in the cache, though the system would not say it reached the disk.
    EXPECT_EQ(ReadFile(run.target), original) << c.name;
  }
}

// A program that has RB.EXE mapped and already dirty writes over the first BA 01 02
// between the scan and the patch: size and times stay, the patch stays out.
TEST(Outcome, AChangeThatNoTimeShowsKeepsThePatchOut) {
  std::vector<std::uint8_t> original = Example();
  const std::int32_t anchor = ModelScan(original).offsets.at(0);
  TempDir folder;
  const std::string path = folder.File("RB.EXE");
  WriteFile(path, original);
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto* mapped = static_cast<std::uint8_t*>(mmap(nullptr, original.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(mapped, MAP_FAILED);
  close(fd);
  struct Unmap {
    void* at;
    std::size_t size;
    ~Unmap() { munmap(at, size); }
  } unmap{mapped, original.size()};
  mapped[0] = original[0];  // dirty, before the scan looks at the times
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);

  PtyOptions options;
  options.program = Runners[0];
  TempDir side;
  const std::string mark = side.File("paused");
  // The patch's reads: the signature past the span, then the span, read 4 and 5.
  options.args = {"--pause-read", "5", "--pause-ms", "10000", "--pause-mark", mark};
  options.workdir = folder.path();
  options.stdoutFile = side.File("stdout");
  options.stderrFile = side.File("stderr");
  PtySession session(options);
  ASSERT_TRUE(WaitForPrompt(session));
  session.Type("y");
  ASSERT_TRUE(session.WaitUntil([&] { return fs::exists(mark); }, 10s)) << session.ScreenText();
  mapped[anchor + 1] = 0x00;  // BA 01 02 no more
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  if (after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec ||
      after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_ctim.tv_sec != before.st_ctim.tv_sec)
    GTEST_SKIP() << "this file system shows the change in the file's times";
  session.Signal(SIGCONT);
  EXPECT_EQ(session.WaitExit(), 2) << session.ScreenText();
  EXPECT_TRUE(IsFailureLine(ReadText(options.stdoutFile), 2));
  EXPECT_EQ(ReadText(options.stderrFile), StopReport(1, 2, ChangedDuringScan));
  EXPECT_TRUE(ScanWasTheLastRow(session)) << session.ScreenText();
  original[anchor + 1] = 0x00;
  EXPECT_EQ(ReadFile(path), original) << "something of the patch went in";
}

// A host that reads the span short inside the file: a failure of its own, nothing written.
TEST(Outcome, AShortReadOfTheSpanWritesNothing) {
  const std::vector<std::uint8_t> original = Example();
  RunnerRun run(1, original, {"--short-read", "5"});
  EXPECT_EQ(run.session->WaitExit(), 100) << run.session->ScreenText();
  EXPECT_TRUE(IsFailureLine(run.Out(), 100)) << run.Out();
  EXPECT_EQ(run.Err(), StopReport(1, 100));
  EXPECT_EQ(ReadFile(run.target), original);
  for (const std::string& call : run.Calls()) EXPECT_FALSE(call.starts_with("write")) << call;
}

// Without locks, the read-back after the flush comes short: the table went in, so it goes
// back out, and the words say so rather than that nothing was written.
TEST(Outcome, AShortReadBackWithoutLocksPutsThePatchBack) {
  const std::vector<std::uint8_t> original = Example();
  RunnerRun run(1, original, {"--no-locks", "--short-read", "6"});
  EXPECT_EQ(run.session->WaitExit(), 100) << run.session->ScreenText();
  EXPECT_TRUE(IsFailureLine(run.Out(), 100)) << run.Out();
  EXPECT_EQ(run.Err(), StopReport(1, 100, ReadBackFailed));
  EXPECT_EQ(ReadFile(run.target), original);
  const std::vector<std::string> calls = run.Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call == "write 654"; }), 2)
      << "the table and its put-back";
}

// The scan's close fails after the last dot: the failure line stands on a row of its own.
TEST(Outcome, TheFailureLineStartsARowOfItsOwn) {
  TempDir folder;
  const std::vector<std::uint8_t> original = Example();
  WriteFile(folder.File("RB.EXE"), original);
  PtyOptions options = Options(Runners[0], folder.path());
  options.args = {"--kind", "close", "--fail", "1", "--error", "EIO"};
  TempDir side;
  options.stderrFile = side.File("stderr");
  PtySession session(options);
  ASSERT_TRUE(WaitForPrompt(session));
  session.Type("y");
  EXPECT_EQ(session.WaitExit(), 162) << session.ScreenText();
  EXPECT_EQ(session.Row(ProgressRow), ProgressLine(original)) << session.ScreenText();
  EXPECT_TRUE(IsFailureLine(session.Row(ProgressRow + 1) + "\r\n", 162)) << session.ScreenText();
  EXPECT_EQ(session.Cursor(), std::make_pair(ProgressRow + 2, 0));
  EXPECT_EQ(ReadText(side.File("stderr")), StopReport(1, 162));
  EXPECT_EQ(ReadFile(folder.File("RB.EXE")), original);

  // With no terminal the dialogue and the failure line share standard output.
  const PlainRun plain = RunWithoutTerminal(Runners[0], folder.path(), std::string("y"), 10s, options.args);
  EXPECT_EQ(plain.status, 162);
  const std::string dots = ProgressLine(original) + "\r\n";
  const std::size_t line = plain.out.find("Runtime error");
  ASSERT_NE(line, std::string::npos) << plain.out;
  EXPECT_TRUE(plain.out.substr(0, line).ends_with(dots)) << plain.out;
  EXPECT_TRUE(IsFailureLine(plain.out.substr(line), 162)) << plain.out;
}

// The patch's close or the lock's fails after a good flush: the words say it is patched.
TEST(Outcome, AFailedCloseAfterTheFlushSaysPatched) {
  const std::vector<std::uint8_t> original = Example();
  for (const char* which : {"2", "3"}) {  // the scan's close is the first
    RunnerRun run(1, original, {"--kind", "close", "--fail", which, "--error", "EIO"});
    EXPECT_EQ(run.session->WaitExit(), 162) << which << "\n" << run.session->ScreenText();
    EXPECT_TRUE(IsFailureLine(run.Out(), 162)) << which;
    EXPECT_EQ(run.Err(), StopReport(1, 162, PatchedButNotClosed)) << which;
    EXPECT_EQ(ReadFile(run.target), Patched(original, 1)) << which;
    EXPECT_TRUE(run.session->ModeRestored()) << which;
  }
}

// Over the other program's patch nothing is written, and a failed close of the patch's
// handle still lets the lock's close come: three closes (the scan's, the patch's, the
// lock's), the number's own words, the file as it was.
TEST(Outcome, AFailedCloseOverTheOtherPatchStillClosesTheLock) {
  const std::vector<std::uint8_t> otherPatch = Patched(Example(), 2);
  RunnerRun run(1, otherPatch, {"--kind", "close", "--fail", "2", "--error", "EIO"});
  EXPECT_EQ(run.session->WaitExit(), 162) << run.session->ScreenText();
  EXPECT_TRUE(IsFailureLine(run.Out(), 162)) << run.Out();
  EXPECT_EQ(run.Err(), StopReport(1, 162));
  const std::vector<std::string> calls = run.Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("close "); }), 3);
  EXPECT_EQ(ReadFile(run.target), otherPatch);
}

// Where flock is missing, a record lock keeps a second patcher out all the same, also
// after the scan closed its own descriptor of the file (the first waits at the patch's
// read of the span).
TEST(Outcome, WithoutFlockARecordLockKeepsTheSecondOut) {
  const std::vector<std::uint8_t> original = Example();
  const std::vector<std::string> noFlock = {"--kind", "lock", "--fail", "1", "--onward", "--error", "ENOLCK"};
  std::vector<std::string> paused = noFlock;
  paused.insert(paused.end(), {"--pause-read", "5", "--pause-ms", "10000"});
  RunnerRun first(1, original, paused);
  ASSERT_TRUE(first.Paused()) << first.session->ScreenText();
  PtyOptions options;
  options.program = Runners[1];
  options.args = noFlock;
  options.workdir = first.folder.path();
  TempDir side;
  options.stdoutFile = side.File("stdout");
  options.stderrFile = side.File("stderr");
  PtySession second(options);
  ASSERT_TRUE(WaitForPrompt(second));
  second.Type("y");
  EXPECT_EQ(second.WaitExit(), 5) << second.ScreenText();
  EXPECT_TRUE(IsFailureLine(ReadText(options.stdoutFile), 5));
  EXPECT_EQ(ReadText(side.File("stderr")),
            StopReport(2, 5, {"another program is patching it", "wait for the other program to finish, then run again"}));
  EXPECT_EQ(ReadFile(first.target), original) << "the second patcher wrote";
  first.session->Signal(SIGCONT);
  EXPECT_EQ(first.session->WaitExit(), 0) << first.session->ScreenText();
  EXPECT_EQ(ReadFile(first.target), Patched(original, 1));
}

// Without any lock, another program writes into the span between the write and the flush:
// the read-back finds the table not ours alone, and the file goes back as it was. Signals
// are held there, so the pause runs its time.
TEST(Outcome, WithoutLocksAChangeDuringThePatchIsPutBack) {
  const std::vector<std::uint8_t> original = Example();
  const std::int32_t anchor = ModelScan(original).offsets.at(0);
  RunnerRun run(1, original, {"--no-locks", "--pause-flush", "1", "--pause-ms", "1500"});
  ASSERT_TRUE(run.Paused()) << run.session->ScreenText();
  {
    const int fd = open(run.target.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::uint8_t other = 0x74;  // the other variant's byte at +29A
    ASSERT_EQ(pwrite(fd, &other, 1, anchor + 0x29A), 1);
    close(fd);
  }
  EXPECT_EQ(run.session->WaitExit(), 5) << run.session->ScreenText();
  EXPECT_TRUE(IsFailureLine(run.Out(), 5)) << run.Out();
  EXPECT_EQ(run.Err(), StopReport(1, 5, ChangedDuringPatch));
  EXPECT_TRUE(ScanWasTheLastRow(*run.session)) << run.session->ScreenText();
  EXPECT_EQ(ReadFile(run.target), original);
}

// The same, and that program writes again after the put-back: the words do not say that the
// file is as it was, and point to the check; the byte it wrote is there, the rest as it was.
TEST(Outcome, WithoutLocksAWriteAfterThePutBackIsSaid) {
  const std::vector<std::uint8_t> original = Example();
  const std::int32_t at = ModelScan(original).offsets.at(0) + 0x64;
  RunnerRun run(1, original, {"--no-locks", "--scribble-from-write", "1", std::to_string(at)});
  EXPECT_EQ(run.session->WaitExit(), 5) << run.session->ScreenText();
  EXPECT_TRUE(IsFailureLine(run.Out(), 5)) << run.Out();
  EXPECT_EQ(run.Err(), StopReport(1, 5, WrittenAgainDuringPatch));
  std::vector<std::uint8_t> left = original;
  left[static_cast<std::size_t>(at)] = 0xEE;
  EXPECT_EQ(ReadFile(run.target), left);
}

// Two patchers on a file system without flock: KELVANO2 patches whole while KELVANO1
// waits at its flush; KELVANO1 then finds the other's whole patch in place and leaves it,
// since KELVANO2 has already said it is patched. Never KELVANO1's code with KELVANO2's
// byte at +29A, and never a patch said done and then taken back.
TEST(Outcome, TwoPatchersWithoutLocksLeaveTheLastWholePatch) {
  const std::vector<std::uint8_t> original = Example();
  const std::vector<std::uint8_t> secondPatch = Patched(Patched(original, 1), 2);
  RunnerRun first(1, original, {"--no-locks", "--pause-flush", "1", "--pause-ms", "3000"});
  ASSERT_TRUE(first.Paused()) << first.session->ScreenText();
  {
    PtySession second(Options(Programs[1], first.folder.path()));
    ASSERT_TRUE(WaitForPrompt(second));
    second.Type("y");
    EXPECT_EQ(second.WaitExit(), 0) << second.ScreenText();
    EXPECT_EQ(second.Row(9), PatchLine(TargetState::OtherWhole, 2)) << second.ScreenText();
    EXPECT_EQ(second.ScreenText().find("Runtime error"), std::string::npos) << second.ScreenText();
  }
  EXPECT_EQ(ReadFile(first.target), secondPatch);
  EXPECT_EQ(first.session->WaitExit(), 5) << first.session->ScreenText();
  EXPECT_TRUE(IsFailureLine(first.Out(), 5)) << first.Out();
  EXPECT_EQ(first.Err(), StopReport(1, 5, PatchedByAnother));
  EXPECT_TRUE(ScanWasTheLastRow(*first.session)) << first.session->ScreenText();
  EXPECT_EQ(ReadFile(first.target), secondPatch) << "the loser tore the winner's patch";
}

// The same race the other way round: KELVANO1 read the original and waits at its write
// while KELVANO2 writes and waits at its flush; KELVANO1's whole patch goes in and is
// reported, and KELVANO2's read-back finds it and leaves it. The pauses run their time.
TEST(Outcome, TwoPatchersWithoutLocksTheOtherWayRound) {
  const std::vector<std::uint8_t> original = Example();
  RunnerRun first(1, original, {"--no-locks", "--pause-write", "1", "--pause-ms", "4000"});
  ASSERT_TRUE(first.Paused()) << first.session->ScreenText();
  PtyOptions options;
  options.program = Runners[1];
  TempDir side;
  const std::string mark = side.File("paused");
  options.args = {"--no-locks", "--pause-flush", "1", "--pause-ms", "8000", "--pause-mark", mark};
  options.workdir = first.folder.path();
  options.stdoutFile = side.File("stdout");
  options.stderrFile = side.File("stderr");
  PtySession second(options);
  ASSERT_TRUE(WaitForPrompt(second));
  second.Type("y");
  ASSERT_TRUE(second.WaitUntil([&] { return fs::exists(mark) || second.Exited(); }, 10s) && fs::exists(mark))
      << second.ScreenText();
  EXPECT_EQ(ReadFile(first.target), Patched(original, 2));
  EXPECT_EQ(first.session->WaitExit(), 0) << first.session->ScreenText();
  EXPECT_EQ(first.session->Row(9), PatchLine(TargetState::Original)) << first.session->ScreenText();
  EXPECT_FALSE(second.Exited()) << "the second pause ended first: " << second.ScreenText();
  EXPECT_EQ(ReadFile(first.target), Patched(original, 1));
  EXPECT_EQ(second.WaitExit(), 5) << second.ScreenText();
  EXPECT_TRUE(IsFailureLine(ReadText(options.stdoutFile), 5));
  EXPECT_EQ(ReadText(side.File("stderr")), StopReport(2, 5, PatchedByAnother));
  EXPECT_EQ(second.ScreenText().find("Patched With This One"), std::string::npos);
  EXPECT_EQ(ReadFile(first.target), Patched(original, 1)) << "the loser tore the winner's patch";
}

// KELVANO2 waits at its flush, its whole table written; KELVANO1, with its lock, finds that
// patch and refuses it; KELVANO2's read-back then finds its own table and says so.
TEST(Outcome, WithoutLocksTheOtherPatchSeenBeforeItsFlushIsRefused) {
  const std::vector<std::uint8_t> original = Example();
  RunnerRun first(2, original, {"--no-locks", "--pause-flush", "1", "--pause-ms", "3000"});
  ASSERT_TRUE(first.Paused()) << first.session->ScreenText();
  {
    PtySession second(Options(Programs[0], first.folder.path()));
    ASSERT_TRUE(WaitForPrompt(second));
    second.Type("y");
    EXPECT_EQ(second.WaitExit(), 0) << second.ScreenText();
    EXPECT_EQ(second.Row(9), PatchLine(TargetState::OtherWhole, 1))
        << second.ScreenText();
    EXPECT_EQ(second.Row(11), Cancelled);
  }
  EXPECT_EQ(first.session->WaitExit(), 0) << first.session->ScreenText();
  EXPECT_EQ(first.session->Row(9), PatchLine(TargetState::Original));
  EXPECT_EQ(ReadFile(first.target), Patched(original, 2));
}

// A fault of the program's own (as the kernel sends it) right after the table was flushed,
// before the run said so: the terminal is given back, standard error still says that RB.EXE
// is patched, and the signal ends the run; the patch is whole.
TEST(Outcome, AFaultAfterTheFlushStillSaysThePatchIsOnTheDisk) {
  const std::vector<std::uint8_t> original = Example();
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(strsignal(signal));
    RunnerRun run(1, original, {"--fault-after-flush", std::to_string(signal)});
    EXPECT_EQ(run.session->WaitExit(), 1000 + signal) << run.session->ScreenText();
    EXPECT_TRUE(run.session->ModeRestored());
    EXPECT_EQ(ReadFile(run.target), Patched(original, 1));
    EXPECT_EQ(run.Err(), "KELVANO1: RB.EXE: " + std::string(PatchedThenFaulted.Meaning) + ": " +
                             std::string(PatchedThenFaulted.Advice) + "\n");
  }
  // The same signal sent by another process waits until the patch is said, as every other does.
  RunnerRun sent(1, original, {"--pause-flush", "1", "--pause-ms", "3000"});
  ASSERT_TRUE(sent.Paused());
  sent.session->Signal(SIGSEGV);
  EXPECT_EQ(sent.session->WaitExit(), 1000 + SIGSEGV);
  EXPECT_NE(sent.session->ScreenText().find("RB.EXE Has Been Patched"), std::string::npos);
  EXPECT_EQ(sent.Err(), "");
}

// SIGKILL inside the one write, as Linux takes it between the pages of a write that
// crosses one: the table up to a 4096-byte boundary is on the disk and the rest is not.
// The check names what is left, and the next run of each program acts on it.
TEST(Outcome, KilledInsideTheWriteThenTheNextRun) {
  const std::string ownDone = "  RB.EXE Held Part Of This Patch - Now Patched Whole";
  const std::string begunDone = "  RB.EXE Held A Patch Either Program Began - Now Patched Whole";
  struct Case {
    int killed;
    std::int32_t boundary;  // from the anchor: the write's first page ends here
    std::vector<std::uint8_t> at29A;  // the original's own bytes from +29A on, where it has them
    int check[2];           // what KELVANO1 and KELVANO2 then say the file holds
    int next;
    std::string line;
    int result;  // the variant whose whole patch is left, 0 for the cut-short file as it was
  } cases[] = {
      {1, 0x100, {}, {118, 118}, 1, begunDone, 1},  // inside the second call: bytes both tables write
      {1, 0x100, {}, {118, 118}, 2, begunDone, 2},
      {1, 0x2A0, {}, {118, 118}, 1, begunDone, 1},  // into KELVANO1's tail, short of its mark
      {1, 0x2A0, {}, {118, 118}, 2, begunDone, 2},
      {2, 0x2A4, {}, {124, 122}, 2, ownDone, 2},  // KELVANO2's mark landed
      {2, 0x2A4, {}, {124, 122}, 1, "  RB.EXE Holds Part Of KELVANO2's Patch - Restore Your Backup Or Run KELVANO2", 0},
      {2, 0x29B, {}, {119, 118}, 2, begunDone, 2},  // KELVANO2's 02 74 at +299 landed, nothing that says whose
      {2, 0x29B, {}, {119, 118}, 1, "  RB.EXE May Hold Part Of KELVANO2's Patch - Restore A Backup Or Run KELVANO2", 0},
      // The game's own 74 03 at +29A, KELVANO2's bytes there: KELVANO1's calls are nobody's in particular.
      {1, 0x200, {0x74, 0x03}, {118, 118}, 1, begunDone, 1},
  };
  for (const Case& c : cases) {
    const std::string label = "KELVANO" + std::to_string(c.killed) + " killed at +" + std::to_string(c.boundary) +
                              ", then KELVANO" + std::to_string(c.next);
    const std::int32_t anchor = 2 * 4096 - c.boundary;
    std::vector<std::uint8_t> original =
        RecognisedTarget(64 * 1024, {anchor, anchor + 0x400, anchor + 0x800, anchor + 0xC00});
    std::copy(c.at29A.begin(), c.at29A.end(), original.begin() + anchor + 0x29A);
    RunnerRun killed(c.killed, original, {"--kill-in-write", "4096"});
    EXPECT_EQ(killed.session->WaitExit(), 1000 + SIGKILL) << label << "\n" << killed.session->ScreenText();
    const std::vector<std::uint8_t> torn = ReadFile(killed.target);
    std::vector<std::uint8_t> expectedTorn = original;
    const std::vector<std::uint8_t> whole = Patched(original, c.killed);
    std::copy(whole.begin() + anchor, whole.begin() + anchor + c.boundary, expectedTorn.begin() + anchor);
    ASSERT_EQ(torn, expectedTorn) << label << ": not the table up to the boundary";

    for (const int variant : {1, 2}) {
      PtyOptions check = Options(Programs[variant - 1], killed.folder.path());
      check.args = {"--check"};
      TempDir side;
      check.stdoutFile = side.File("out");
      PtySession checking(check);
      EXPECT_EQ(checking.WaitExit(), c.check[variant - 1]) << label << ", checked by KELVANO" << variant;
    }
    PtySession next(Options(Programs[c.next - 1], killed.folder.path()));
    ASSERT_TRUE(WaitForPrompt(next)) << label;
    next.Type("y");
    EXPECT_EQ(next.WaitExit(), 0) << label << "\n" << next.ScreenText();
    EXPECT_EQ(next.Row(9), c.line) << label << "\n" << next.ScreenText();
    EXPECT_EQ(ReadFile(killed.target), c.result == 0 ? torn : Patched(original, c.result)) << label;
  }
}

}  // namespace
}  // namespace kelvano::test
