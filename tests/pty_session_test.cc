// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/pty_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "support/targets.h"

namespace kelvano::test {
namespace {

PtyOptions Sh(std::string script) {
  PtyOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", std::move(script)};
  return o;
}

// Failing table rows print their name rather than a byte dump.
template <typename Case>
  requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

struct ScreenCase {
  const char* name;
  const char* printfFormat;
  std::vector<std::string> rows;  // leading rows; the rest must be blank
  std::pair<int, int> cursor;
};

class ScreenReadBack : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenReadBack, RowsAndCursorMatchWhatWasPrinted) {
  const ScreenCase& c = GetParam();
  PtySession s(Sh(std::string("printf '") + c.printfFormat + "'"));
  ASSERT_EQ(s.WaitExit(), 0);
  std::vector<std::string> screen = s.Screen();
  ASSERT_EQ(screen.size(), 25u);
  for (size_t r = 0; r < screen.size(); ++r)
    EXPECT_EQ(screen[r], r < c.rows.size() ? c.rows[r] : "") << "row " << r;
  EXPECT_EQ(s.Cursor(), c.cursor) << s.ScreenText();
}

INSTANTIATE_TEST_SUITE_P(
    Pty, ScreenReadBack,
    testing::Values(
        ScreenCase{"CrLfLines", "first\\r\\nsecond line\\r\\n  indented",
                   {"first", "second line", "  indented"}, {2, 10}},
        ScreenCase{"ClearDropsEarlierText",
                   "junk\\r\\nmore junk\\033[H\\033[2Jclean",
                   {"clean"}, {0, 5}},
        ScreenCase{"TrailingBlanksTrimmedInnerKept", "a  b   \\r\\n",
                   {"a  b"}, {1, 0}},
        // e-acute is one column; the two CJK glyphs take two columns each.
        ScreenCase{"Utf8AndWideGlyphs",
                   "\\303\\251\\346\\227\\245\\346\\234\\254x",
                   {"\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC" "x"}, {0, 6}},
        ScreenCase{"CursorAddressing", "\\033[5;10Hhere",
                   {"", "", "", "", "         here"}, {4, 13}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PtySession, CountsBellsWithoutPrintingThem) {
  PtySession s(Sh("printf 'a\\ab\\a\\a'"));
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.BellCount(), 3);
  EXPECT_EQ(s.Row(0), "ab");
  EXPECT_EQ(s.RawOutput(), "a\ab\a\a");
}

TEST(PtySession, WaitExitKeepsOutputWrittenJustBeforeExit) {
  // Far more than the pty buffers, so the last of it is still in flight
  // when the child is reaped.
  PtySession s(Sh("i=0; while [ $i -lt 40 ]; do printf '%04000d' $i; i=$((i+1)); done"));
  ASSERT_EQ(s.WaitExit(), 0);
  ASSERT_EQ(s.RawOutput().size(), 160000u);
  EXPECT_EQ(s.RawOutput().substr(156000), std::string(3998, '0') + "39");

  // Here the child is already gone before anything was read.
  PtySession quick(Sh("printf done"));
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(quick.Pid()), &info, WEXITED | WNOWAIT), 0);
  ASSERT_EQ(quick.WaitExit(), 0);
  EXPECT_EQ(quick.RawOutput(), "done");
  EXPECT_EQ(quick.Row(0), "done");
}

TEST(PtySession, TypedLineReachesChildAndIsEchoed) {
  PtySession s(Sh("read -r line; echo \"got:$line\""));
  s.Type("hello\n");
  ASSERT_TRUE(s.WaitForText("got:hello")) << s.ScreenText();
  EXPECT_EQ(s.Row(0), "hello");  // cooked mode echoes
  EXPECT_EQ(s.Row(1), "got:hello");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(PtySession, SingleKeyReachesChildInRawMode) {
  PtySession s(Sh(
      "saved=$(stty -g); stty raw -echo; echo ready;"
      " k=$(dd bs=1 count=1 2>/dev/null); stty \"$saved\"; echo \"key:$k\""));
  ASSERT_TRUE(s.WaitForText("ready")) << s.ScreenText();
  s.Type("y");
  ASSERT_TRUE(s.WaitForText("key:y")) << s.ScreenText();
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.RawOutput().find("key:yy"), std::string::npos) << "echoed in raw mode";
}

TEST(PtySession, ExitStatusIsReported) {
  for (int code : {0, 3, 255}) {
    PtySession s(Sh("exit " + std::to_string(code)));
    EXPECT_EQ(s.WaitExit(), code);
  }
}

struct SignalCase {
  const char* name;
  int sig;
  const char* typed;  // nullptr: sent with kill()
};

class SignalExit : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalExit, ReportedAsThousandPlusSignal) {
  const SignalCase& c = GetParam();
  TempDir dir;  // a SIGQUIT core, if any, lands here
  PtyOptions o = Sh("echo up; exec sleep 30");
  o.workdir = dir.path();
  o.childSetup = [] {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  };
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText("up"));
  if (c.typed) s.Type(c.typed);
  else s.Signal(c.sig);
  EXPECT_EQ(s.WaitExit(), 1000 + c.sig);
}

INSTANTIATE_TEST_SUITE_P(
    Pty, SignalExit,
    testing::Values(SignalCase{"Term", SIGTERM, nullptr},
                    SignalCase{"Hup", SIGHUP, nullptr},
                    SignalCase{"CtrlC", SIGINT, "\x03"},
                    SignalCase{"CtrlBackslash", SIGQUIT, "\x1c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PtySession, WaitsAreBoundedAndDestructorReapsTheChild) {
  pid_t pid;
  {
    PtySession s(Sh("exec sleep 30"));
    pid = s.Pid();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.WaitForText("never shown", 200ms));
    EXPECT_EQ(s.WaitExit(200ms), -1);
    EXPECT_FALSE(s.Exited());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 3s);
  }
  errno = 0;
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(PtySession, StdoutFileWorkdirAndEnvironment) {
  TempDir dir;
  PtyOptions o = Sh(
      "pwd; echo \"$TERM\"; [ -t 0 ] && echo in-tty; [ -t 1 ] || echo out-file;"
      " echo to-tty >&2");
  o.workdir = dir.path();
  o.stdoutFile = dir.File("out.txt");
  PtySession s(o);
  ASSERT_EQ(s.WaitExit(), 0);
  std::string expected =
      std::filesystem::canonical(dir.path()).string() + "\nxterm\nin-tty\nout-file\n";
  EXPECT_EQ(ReadText(o.stdoutFile), expected);
  EXPECT_EQ(s.Row(0), "to-tty");
  EXPECT_EQ(s.RawOutput(), "to-tty\r\n");
}

TEST(PtySession, WindowSizeAndChildSetupApply) {
  PtyOptions o = Sh("stty size; ulimit -n; printf '%0100d' 0");
  o.rows = 30;
  o.cols = 100;
  o.childSetup = [] {
    rlimit files{77, 77};
    setrlimit(RLIMIT_NOFILE, &files);
  };
  PtySession s(o);
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.Row(0), "30 100");
  EXPECT_EQ(s.Row(1), "77");
  EXPECT_EQ(s.Row(2), std::string(100, '0'));
  EXPECT_EQ(s.Screen().size(), 30u);
}

size_t OpenFdCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(PtySession, StartFailuresThrowAndLeakNothing) {
  size_t fdsBefore = OpenFdCount();
  PtyOptions missing;
  missing.program = "/nonexistent/program";
  EXPECT_THROW(PtySession{missing}, std::runtime_error);
  PtyOptions badDir = Sh("true");
  badDir.workdir = "/nonexistent/dir";
  EXPECT_THROW(PtySession{badDir}, std::runtime_error);
  PtyOptions throwingSetup = Sh("true");
  throwingSetup.childSetup = [] { throw 1; };
  EXPECT_THROW(PtySession{throwingSetup}, std::runtime_error);
  EXPECT_THROW(RunWithoutTerminal("/nonexistent/program", "", "input"), std::runtime_error);
  EXPECT_EQ(OpenFdCount(), fdsBefore);
}

struct ModeCase {
  const char* name;
  const char* script;
  bool restored;
};

class ModeCheck : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeCheck, ComparesWithModeBeforeChild) {
  const ModeCase& c = GetParam();
  PtySession s(Sh(c.script));
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.ModeRestored(), c.restored);
}

INSTANTIATE_TEST_SUITE_P(
    Pty, ModeCheck,
    testing::Values(ModeCase{"Untouched", ":", true},
                    ModeCase{"RawLeftBehind", "stty raw -echo", false},
                    ModeCase{"OnlyEchoLeftOff", "stty -echo", false},
                    ModeCase{"OnlyMinChanged", "stty min 5", false},
                    ModeCase{"SavedAndRestored",
                             "saved=$(stty -g); stty raw -echo; stty \"$saved\"", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlainCase {
  const char* name;
  const char* script;
  std::optional<std::string> stdinBytes;
  PlainRun expected;
  std::vector<int> closed = {};
};

class WithoutTerminal : public testing::TestWithParam<PlainCase> {};

TEST_P(WithoutTerminal, RunsAndCaptures) {
  const PlainCase& c = GetParam();
  TempDir dir;
  PlainRun r = RunWithoutTerminal("/bin/sh", dir.path(), c.stdinBytes, 10s,
                                  {"-c", c.script}, c.closed);
  EXPECT_EQ(r.status, c.expected.status);
  EXPECT_EQ(r.out, c.expected.out);
  EXPECT_EQ(r.err, c.expected.err);
}

INSTANTIATE_TEST_SUITE_P(
    Plain, WithoutTerminal,
    testing::Values(
        PlainCase{"TtyReportsNone", "tty", "", {1, "not a tty\n", ""}},
        PlainCase{"NoControllingTerminal",
                  "if (: </dev/tty) 2>/dev/null; then echo has-tty; else echo none; fi;"
                  " read -r _ _ _ _ _ sid _ </proc/$$/stat; [ \"$sid\" = $$ ] && echo leader",
                  std::nullopt, {0, "none\nleader\n", ""}},
        PlainCase{"StdinBytesArrive", "cat", std::string("line1\nno newline\x01", 17),
                  {0, std::string("line1\nno newline\x01", 17), ""}},
        PlainCase{"EmptyStdinIsEof", "cat; echo \"rc=$?\"", "", {0, "rc=0\n", ""}},
        PlainCase{"ClosedStdinFailsReads", "cat 2>/dev/null; echo \"rc=$?\"",
                  std::nullopt, {0, "rc=1\n", ""}},
        PlainCase{"StderrKeptApart", "echo out; echo err >&2; exit 4", std::nullopt,
                  {4, "out\n", "err\n"}},
        PlainCase{"UnreadInputDoesNotHurt", "exit 0", std::string(1 << 20, 'x'),
                  {0, "", ""}},
        PlainCase{"KilledBySignal", "kill -TERM $$", std::nullopt,
                  {1000 + SIGTERM, "", ""}},
        PlainCase{"ListedDescriptorsClosed",
                  "for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && echo $fd; done; true",
                  "", {0, "0\n1\n", ""}, {2}},
        PlainCase{"ClosedInputAndListedDescriptors",
                  "for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && echo $fd; done; true",
                  std::nullopt, {0, "1\n", ""}, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunWithoutTerminal, LargeInputAndOutputArriveWhole) {
  std::string input;
  for (int i = 0; input.size() < (1 << 19); ++i) input += std::to_string(i) + '\n';
  PlainRun r = RunWithoutTerminal("/bin/cat", "", input);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == input) << "got " << r.out.size() << " of " << input.size();
}

TEST(RunWithoutTerminal, TimeoutKills) {
  auto start = std::chrono::steady_clock::now();
  PlainRun r = RunWithoutTerminal("/bin/sleep", "", std::nullopt, 200ms, {"30"});
  EXPECT_EQ(r.status, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(TempDir, RemovedWithReadOnlyContents) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    namespace fs = std::filesystem;
    fs::create_directories(dir.File("sub/deeper"));
    std::ofstream(dir.File("sub/deeper/f")) << "x";
    fs::permissions(dir.File("sub/deeper"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir.File("sub"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(dir.File("f.txt"), path + "/f.txt");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kelvano::test
