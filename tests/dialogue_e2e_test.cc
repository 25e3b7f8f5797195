// The installers' dialogue as a user meets it on a terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include <filesystem>
#include <fstream>

#include "support/lines.h"
#include "support/installer_run.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

// In variant order from index 0, so the tests reach variant 1 or 2 as Programs[variant - 1].
const std::string Programs[] = {KELVANO1_PATH, KELVANO2_PATH};

// The last of these rows is the prompt. The wrapping test relies on that when it lays out this row
// apart from the others.
std::vector<std::string> FirstScreen(int variant) {
  std::vector<std::string> rows = TitleRows(variant);
  for (const std::string& row : WarningRows()) rows.push_back(row);
  return rows;
}

// The first list is taken by value and extended, so the caller's rows stay as they were.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Dialogue, FirstScreenShowsTitleWarningAndPrompt) {
  for (int variant : {1, 2}) {
    TempDir folder;
    PtySession session(Options(Programs[variant - 1], folder.path()));
    ASSERT_TRUE(WaitForPrompt(session)) << session.ScreenText();
    EXPECT_EQ(Trimmed(session.Screen()), FirstScreen(variant));
    // Row and column count from 0. The prompt and the blank after it take 68 characters, so the
    // cursor waits at column 68 of row 16.
    EXPECT_EQ(session.Cursor(), std::make_pair(16, 68));
    EXPECT_EQ(session.BellCount(), 1);
    session.Type("n");
    EXPECT_EQ(session.WaitExit(), 0);
    EXPECT_EQ(session.BellCount(), 1) << "the bell sounds once per run";
  }
}

// Ctrl-C typed as a byte is just another refusal here and ends with status 0, whereas a SIGINT
// sent to the process must end with 255 (see BreakAtThePromptStopsWith255). The function and arrow
// keys arrive as several bytes, which together must make one refusal.
TEST(Dialogue, EveryKeyButYRefuses) {
  struct Case {
    const char* name;
    std::string keys;
  } cases[] = {
      {"n", "n"},          {"N", "N"},           {"Enter", "\r"},     {"Esc", "\x1b"},
      {"space", " "},      {"Ctrl-C", "\x03"},   {"F1", "\x1bOP"},    {"F5", "\x1b[15~"},
      {"up", "\x1b[A"},    {"Backspace", "\x7f"}, {"Ctrl-Z", "\x1a"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    // These bytes are a target the program does patch after a "y", as the dumb terminal test
    // shows, so a key wrongly taken for consent would change the file and fail the comparison
    // below.
    const std::vector<std::uint8_t> target = RepeatedPattern(4);
    WriteFile(folder.File("RB.EXE"), target);
    const InstallerRun run = RunInstaller(KELVANO1_PATH, folder.path(), c.keys);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(Trimmed(run.screen), Concat(FirstScreen(1), {"", Cancelled})) << c.name;
    // From the prompt on row 16 the key's line end leads to row 17, which stays blank. Cancelled
    // stands on row 18, a blank line follows on row 19, and the cursor rests at the start of row
    // 20.
    EXPECT_EQ(run.cursor, std::make_pair(20, 0)) << c.name;
    EXPECT_TRUE(run.modeRestored) << c.name;
    EXPECT_EQ(ReadFile(folder.File("RB.EXE")), target) << c.name;
  }
}

TEST(Dialogue, ConsentWithoutTargetReportsItMissing) {
  for (const char* key : {"y", "Y"}) {
    for (int variant : {1, 2}) {
      TempDir folder;
      const InstallerRun run = RunInstaller(Programs[variant - 1], folder.path(), key);
      EXPECT_EQ(run.status, 0);
      // Consent clears the screen and draws the title again, so no warning row may remain. The
      // title fills rows 0 to 3, which puts NotFoundRow on row 5 and the final cursor on row 9.
      EXPECT_EQ(Trimmed(run.screen),
                Concat(TitleRows(variant), {"Checking Files", NotFoundRow, "", Cancelled}));
      EXPECT_EQ(run.cursor, std::make_pair(9, 0));
      EXPECT_EQ(run.bells, 1);
      EXPECT_TRUE(run.modeRestored);
      EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "something was created";
    }
  }
}

TEST(Dialogue, KeyTypedBeforeThePromptAnswersIt) {
  TempDir folder;
  PtySession session(Options(KELVANO1_PATH, folder.path()));
  // Sent without waiting for the prompt: input already pending must survive the switch to
  // single-key mode. If it were thrown away, the program would still be waiting for an answer.
  session.Type("y");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Row(5), NotFoundRow) << session.ScreenText();
}

// Lays lines out as the PC screen does: an immediate wrap at the right edge, scrolling at
// the bottom.
struct PcScreen {
  int columns, rows;
  std::vector<std::string> cells;
  // Both count from 0. The column equals the length of the current row's text, which is why Write
  // can simply append to the cell string.
  int row = 0, column = 0;
  PcScreen(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(r)) {}
  // On the last row the top row is dropped and an empty one added, so the row number stays put and
  // there are always as many cells as rows. The column is left to the caller.
  void NewRow() {
    if (row + 1 < rows) ++row;
    else cells.erase(cells.begin()), cells.emplace_back();
  }
  void Write(const std::string& text) {
    for (const char ch : text) {
      cells[static_cast<std::size_t>(row)] += ch;
      // The wrap comes as soon as the last column is filled, not with the next character. At 40
      // columns a Line of exactly 40 characters therefore moves down twice and leaves an empty row
      // behind it.
      if (++column == columns) column = 0, NewRow();
    }
  }
  void Line(const std::string& text) {
    Write(text);
    column = 0;
    NewRow();
  }
};

TEST(Dialogue, NarrowTerminalWrapsLinesAsThePcDoes) {
  struct Case {
    int columns, rows;
  } cases[] = {{68, 25}, {40, 25}, {40, 60}};
  for (const Case& c : cases) {
    TempDir folder;
    PtySession session(Options(KELVANO1_PATH, folder.path(), c.rows, c.columns));
    PcScreen expected(c.columns, c.rows);
    const std::vector<std::string> lines = FirstScreen(1);
    // Stops before the last line, the prompt, since that one is written with a blank after it and
    // no line end.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) expected.Line(lines[i]);
    expected.Write(std::string(PromptText) + " ");
    const std::pair<int, int> cursor{expected.row, expected.column};
    auto trimmed = [](std::vector<std::string> rows) {
      // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // whole row is erased.
      for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
      return Trimmed(rows);
    };
    // Waits for the complete layout, because at 40 columns the prompt is spread over more than one
    // row. Only then is the cursor worth comparing.
    EXPECT_TRUE(session.WaitUntil([&] { return trimmed(session.Screen()) == trimmed(expected.cells); }))
        << c.columns << "x" << c.rows << "\n" << session.ScreenText();
    EXPECT_EQ(session.Cursor(), cursor) << c.columns << "x" << c.rows;
    session.Type("n");
    // The key itself leaves no character on the screen. At 68 columns the cursor has already
    // wrapped, and the line end still moves it down one more row.
    expected.column = 0;
    expected.NewRow();  // the key's line end
    expected.Line("");
    expected.Line(Cancelled);
    expected.Line("");
    EXPECT_EQ(session.WaitExit(), 0);
    EXPECT_EQ(trimmed(session.Screen()), trimmed(expected.cells)) << c.columns << "x" << c.rows;
    EXPECT_EQ(session.Cursor(), std::make_pair(expected.row, expected.column));
  }
}

TEST(Dialogue, BreakAtThePromptStopsWith255) {
  struct Case {
    const char* name;
    std::string key;
    // 0 means that the key is typed instead; no real signal has that number.
    int signal;
  } cases[] = {
      {"Ctrl-\\", "\x1c", 0}, {"SIGQUIT", "", SIGQUIT}, {"SIGTERM", "", SIGTERM},
      {"SIGINT", "", SIGINT}, {"SIGHUP", "", SIGHUP},
  };
  for (const Case& c : cases) {
    TempDir folder;
    PtySession session(Options(KELVANO1_PATH, folder.path()));
    ASSERT_TRUE(WaitForPrompt(session)) << c.name;
    if (c.signal != 0) session.Signal(c.signal);
    else session.Type(c.key);
    EXPECT_EQ(session.WaitExit(), 255) << c.name;
    // Each way of breaking off shows the same ^C after the prompt, whichever signal or key caused
    // it.
    EXPECT_EQ(session.Row(16), std::string(PromptText) + " ^C") << c.name;
    EXPECT_EQ(session.Cursor(), std::make_pair(17, 0)) << c.name;
    EXPECT_EQ(session.Row(17), "") << c.name;
    EXPECT_TRUE(session.ModeRestored()) << c.name;
  }
}

// A real integer division by zero, at the scan's open and in the patch's write, where
// every signal that can wait is held: 200 at once, the terminal given back.
TEST(Dialogue, DivideFaultStopsWith200AndRestoresTheTerminal) {
#if defined(__arm__) || defined(__aarch64__)
  GTEST_SKIP() << "on ARM an integer division by zero gives 0: there is no fault to stop on";
#endif
  for (const char* kind : {"open", "write"}) {
    TempDir folder;
    TempDir elsewhere;
    const std::vector<std::uint8_t> example = RepeatedPattern(4);
    WriteFile(folder.File("RB.EXE"), example);
    PtyOptions options = Options(KELVANO_FAULT_RUNNER1_PATH, folder.path());
    options.args = {"--kind", kind, "--fail", "1", "--error", "divide"};
    // Keeps the failure line apart from the dialogue on the terminal, and outside the folder that
    // holds the target.
    options.stdoutFile = elsewhere.File("out.txt");
    PtySession session(options);
    ASSERT_TRUE(WaitForPrompt(session)) << kind;
    session.Type("y");
    EXPECT_EQ(session.WaitExit(), 200) << kind << "\n" << session.ScreenText();
    EXPECT_TRUE(session.ModeRestored()) << kind;
    const std::string line = ReadText(options.stdoutFile);
    EXPECT_TRUE(IsFailureLine(line, 200)) << kind << ": " << line;
    // Holds for the fault during the write too: the target must keep its old bytes.
    EXPECT_EQ(ReadFile(folder.File("RB.EXE")), example) << kind;
  }
}

TEST(Dialogue, OtherSignalsStillGiveTheTerminalBack) {
  for (const int signal : {SIGUSR1, SIGALRM, SIGSEGV, SIGABRT}) {
    TempDir folder;
    PtyOptions options = Options(KELVANO1_PATH, folder.path());
    // The core limit is inherited by the program, so SIGSEGV and SIGABRT leave no core file
    // behind.
    options.childSetup = [] {
      const struct rlimit none = {0, 0};
      setrlimit(RLIMIT_CORE, &none);
    };
    PtySession session(options);
    ASSERT_TRUE(WaitForPrompt(session));
    session.Signal(signal);
    // WaitExit reports an end by a signal as 1000 plus its number, clear of the exit statuses up
    // to 255: SIGSEGV, 11, gives 1011. The program must thus still die of the signal after giving
    // the terminal back, not turn it into an exit status.
    EXPECT_EQ(session.WaitExit(), 1000 + signal) << strsignal(signal);
    EXPECT_TRUE(session.ModeRestored()) << strsignal(signal);
  }
}

// The harness's session has no job control and the program leads it, so the kernel drops
// the stop itself: single-key mode must come back all the same, and a lone key answer.
TEST(Dialogue, StopThatNeverComesKeepsSingleKeyMode) {
  TempDir folder;
  PtySession session(Options(KELVANO1_PATH, folder.path()));
  ASSERT_TRUE(WaitForPrompt(session));
  ASSERT_EQ(getsid(session.Pid()), session.Pid()) << "the program does not lead its session";
  // The second round shows that handling the first stop did not use up the program's readiness for
  // another.
  for (int stop = 1; stop <= 2; ++stop) {
    session.Signal(SIGTSTP);
    // The condition is never true, so this is a plain pause of 200 ms in which the program can act
    // on the signal before its mode is looked at.
    session.WaitUntil([] { return false; }, 200ms);
    EXPECT_FALSE(session.ModeRestored()) << "stop " << stop;
  }
  session.Type("n");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Row(18), Cancelled);
  EXPECT_TRUE(session.ModeRestored());
}

TEST(Dialogue, HangupIgnoredByTheCallerStaysIgnored) {
  TempDir folder;
  PtyOptions options = Options(KELVANO1_PATH, folder.path());
  // An ignored signal stays ignored across exec, while a handler would not. The program must
  // notice this and not install its own handling, or the hangup below would end it with 255 before
  // the "n" counts.
  options.childSetup = [] { signal(SIGHUP, SIG_IGN); };
  PtySession session(options);
  ASSERT_TRUE(WaitForPrompt(session));
  session.Signal(SIGHUP);
  session.Type("n");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.Row(18), Cancelled);
}

TEST(Dialogue, KeysTypedPastTheAnswerDoNotReachTheShell) {
  TempDir folder;
  PtyOptions options = Options("/bin/sh", folder.path());
  // The shell's read runs after the program on the same terminal and shows whatever input was left
  // over.
  options.args = {"-c", ShellCommandFor(KELVANO1_PATH) + "; echo done; read -r line; echo \"left:[$line]\""};
  PtySession session(options);
  ASSERT_TRUE(WaitForPrompt(session));
  // The "y" answers; "es" and Enter are surplus. Were they kept, read would print left:[es].
  session.Type("yes\r");
  // The second Enter must wait until the program has ended, or it could be discarded with the
  // surplus keys and leave read without a line.
  ASSERT_TRUE(session.WaitForText("done"));
  session.Type("\r");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_TRUE(session.WaitForText("left:[]")) << session.ScreenText();
}

TEST(Dialogue, RedirectedOutputKeepsTheDialogueOnTheScreen) {
  for (const char* key : {"n", "y"}) {
    TempDir folder;
    TempDir elsewhere;
    const std::string log = elsewhere.File("out.txt");
    PtyOptions options;
    options.stdoutFile = log;
    const InstallerRun run = RunInstaller(KELVANO1_PATH, folder.path(), key, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen[0], TitleRows(1)[0]);
    EXPECT_TRUE(std::filesystem::exists(log));
    // The file is created by the redirection but stays empty, as the dialogue goes to the terminal
    // even when standard output does not.
    EXPECT_EQ(std::filesystem::file_size(log), 0u) << key;
  }
}

TEST(Dialogue, WithoutTerminalTheDialogueIsAPlainStream) {
  struct Case {
    const char* name;
    // No value stands for a closed input, an empty string for an open one that ends at once. Both
    // count as a refusal.
    std::optional<std::string> input;
    std::string closing;
  } cases[] = {
      {"empty input", std::string(), Cancelled},
      {"closed input", std::nullopt, Cancelled},
      {"n", std::string("n"), Cancelled},
      {"y", std::string("y"), NotFoundRow + "\r\n\r\n" + Cancelled},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const PlainRun run = RunWithoutTerminal(KELVANO1_PATH, folder.path(), c.input);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.name << ": an escape sequence";
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // output begins with the title.
    EXPECT_EQ(run.out.rfind(TitleRows(1)[0] + "\r\n", 0), 0u) << c.name;
    // The line end after the prompt is written even when no key ever came.
    EXPECT_NE(run.out.find(std::string(PromptText) + " \r\n"), std::string::npos) << c.name;
    EXPECT_TRUE(run.out.ends_with(c.closing + "\r\n\r\n")) << c.name << "\n" << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.name;
  }
}

// A dumb terminal, or one that names nothing, gets no escape sequence: a blank line stands
// in for each clearing, and the dialogue is otherwise the same.
TEST(Dialogue, DumbTerminalGetsNoEscapeSequence) {
  for (const char* term : {"TERM=dumb", "TERM="}) {
    TempDir folder;
    const std::vector<std::uint8_t> target = RepeatedPattern(4);
    WriteFile(folder.File("RB.EXE"), target);
    PtyOptions options = Options(KELVANO1_PATH, folder.path());
    options.environment = {term};
    PtySession session(options);
    // The blank line that replaces the clearing moves the first screen down a row, so the prompt
    // is looked for by its text.
    ASSERT_TRUE(session.WaitForText("(Y/N)?")) << term << "\n" << session.ScreenText();
    session.Type("y");
    EXPECT_EQ(session.WaitExit(), 0) << term;
    // The bytes as sent are compared, because on the interpreted screen an escape sequence would
    // leave no trace.
    const std::string& raw = session.RawOutput();
    EXPECT_EQ(raw.find('\x1b'), std::string::npos) << term;
    EXPECT_TRUE(raw.starts_with("\r\n" + TitleRows(1)[0] + "\r\n")) << term;
    // The second title follows the answer's line end and the blank line of its clearing.
    EXPECT_NE(raw.find("(Y/N)? \r\n\r\n" + TitleRows(1)[0] + "\r\n"), std::string::npos) << term;
    EXPECT_TRUE(raw.ends_with("\r\n" + Complete + "\r\n\r\n")) << term;
    EXPECT_NE(ReadFile(folder.File("RB.EXE")), target) << term << ": not patched";
    EXPECT_TRUE(session.ModeRestored()) << term;
  }
}

}  // namespace
}  // namespace kelvano::test
