// The DOS programs in DOSBox and on FreeDOS (a real DOS kernel, in QEMU) against the Linux
// ones on the same target: the same screen, cursor, exit status and every byte of RB.EXE
// afterwards. Then what only a real kernel shows: Ctrl-Break from the keyboard, a
// write-protected disk, a full one.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "services/screen.h"
#include "support/host_words.h"
#include "support/installer_run.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

const std::string LinuxPrograms[] = {KELVANO1_PATH, KELVANO2_PATH};
const std::string DosBuild = KELVANO_DOS_BUILD;
const std::string FreeDosImage = KELVANO_FREEDOS_IMAGE;

// One way to run a DOS batch; the script is the only part of a test that knows which.
struct DosRunner {
  std::string name;
  std::string script;  // SCRIPT TOOLS FOLDER COMMAND [KEY...], leaving STATUS.TXT and SCREEN.TXT
  std::string tools;   // the drive that holds the .COM programs
};
const DosRunner DosBox{"DOSBox", KELVANO_DOSBOX_RUN, "T:"};
const DosRunner FreeDos{"FreeDOS", KELVANO_FREEDOS_RUN, "A:"};

bool Found(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Why the runner cannot run here; empty when it can. CI sets KELVANO_REQUIRE_FREEDOS, and
// then a missing piece fails the test instead of skipping it.
std::string Missing(const DosRunner& runner) {
  if (&runner != &FreeDos) return "";
  if (!std::filesystem::is_regular_file(FreeDosImage)) return "no FreeDOS boot image at " + FreeDosImage;
  for (const char* program : {"qemu-system-i386", "mcopy", "mkfs.fat", "perl"})
    if (!Found(program)) return std::string(program) + " is not installed";
  return "";
}

#define SKIP_WITHOUT(runner)                                                             \
  do {                                                                                  \
    if (const std::string why = Missing(runner); !why.empty()) {                        \
      if (std::getenv("KELVANO_REQUIRE_FREEDOS") != nullptr) FAIL() << why;             \
      GTEST_SKIP() << (runner).name << " runs skipped: " << why;                        \
    }                                                                                   \
  } while (false)

struct Result {
  int status = -1;
  std::vector<std::string> screen;
  std::pair<int, int> cursor;
  std::vector<std::uint8_t> target;  // empty when there is no RB.EXE file
  std::string standardOutput;        // when it went into a file
  std::string ended;                 // FreeDOS: what waited for DOS after the batch
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> TargetIn(const std::string& folder) {
  const std::string path = folder + "/RB.EXE";
  return std::filesystem::is_regular_file(path) ? ReadFile(path) : std::vector<std::uint8_t>{};
}

// SCRDUMP's file: 25 rows of code page 437 bytes, then "cursor ROW COLUMN".
void ReadDump(const std::string& path, Result& result) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  for (int row = 0; row < 25 && std::getline(in, line); ++row) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string shown;
    for (const char c : line) shown += Cp437Glyph(static_cast<unsigned char>(c));
    shown.erase(shown.find_last_not_of(' ') + 1);
    result.screen.push_back(shown);
  }
  std::string word;
  in >> word >> result.cursor.first >> result.cursor.second;
}

// With root's rights either program would open a read-only file for writing; run as the
// user nobody, they meet it as DOS meets the read-only attribute.
constexpr uid_t Nobody = 65534;
void OpenToNobody(const std::string& folder) {
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  std::filesystem::permissions(std::filesystem::path(folder).parent_path(), std::filesystem::perms::all);
}
std::string AsUnprivileged(const std::string& folder) {
  if (geteuid() != 0) return "";
  OpenToNobody(folder);
  return "setpriv --reuid=" + std::to_string(Nobody) + " --regid=" + std::to_string(Nobody) + " --clear-groups ";
}

struct RunOptions {
  bool unprivileged = false;
  bool redirect = false;           // standard output into a file
  std::string arguments;           // after the program's name
  std::string inFolder;            // the game's folder below the drive's root, or none
  int runs = 1;                    // one after the other in one session
  std::string environment;         // for the runner, as "NAME='value' ..."
  std::string after;               // a batch line after the program's last run
};

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The batch: into the game's folder, the program run as often as asked (the keys put in
// the keyboard buffer again before each further run: the program discards what it leaves
// unread), then what follows.
std::string DosCommand(const DosRunner& runner, int variant, const std::string& keys, const RunOptions& how) {
  std::string folder = how.inFolder;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  std::string command = folder.empty() ? "" : "CD " + folder + "\n";
  for (int i = 0; i < how.runs; ++i) {
    if (i > 0) command += "\n" + runner.tools + "\\STUFKEYS " + keys + "\n";
    command += runner.tools + "\\KELVANO" + std::to_string(variant) + (how.arguments.empty() ? "" : " ") +
               how.arguments + (how.redirect ? " > ERR.TXT" : "");
  }
  return how.after.empty() ? command : command + "\n" + how.after;
}

Result RunDos(const DosRunner& runner, int variant, const std::string& folder, const std::string& keys,
              const RunOptions& how) {
  // DOSBox meets a file that it may not write as DOS meets the read-only attribute; the
  // FreeDOS runner sets the attribute itself.
  const bool unprivileged = how.unprivileged && &runner == &DosBox;
  // On FreeDOS a single run's keys are typed on QEMU's keyboard when the prompt shows, as a
  // user presses them; DOSBox, and a second run, find them waiting in the BIOS buffer.
  const bool typed = &runner == &FreeDos && how.runs == 1 && how.environment.empty() && !keys.empty();
  const std::string environment = typed ? "FREEDOS_TYPE=" + Quoted("(Y/N)?|" + keys) : how.environment;
  const std::string command = (unprivileged ? AsUnprivileged(folder) : "") + "env " + environment +
                              " FREEDOS_IMAGE=" + Quoted(FreeDosImage) + " " + Quoted(runner.script) + " " +
                              Quoted(DosBuild) + " " + Quoted(folder) + " " +
                              Quoted(DosCommand(runner, variant, keys, how)) + " " + (typed ? "" : keys);
  Result result;
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "no result from " << runner.name << ": " << command;
    return result;
  }
  std::ifstream(folder + "/STATUS.TXT") >> result.status;
  ReadDump(folder + "/SCREEN.TXT", result);
  if (how.redirect) result.standardOutput = Slurp(folder + "/ERR.TXT");
  result.ended = Slurp(folder + "/ENDED.TXT");
  for (const char* made : {"STATUS.TXT", "SCREEN.TXT", "ENDED.TXT", "RUN.BAT", "ERR.TXT"})
    std::filesystem::remove(folder + "/" + made);
  result.target = TargetIn(folder + "/" + how.inFolder);
  return result;
}

// The Linux program in the game's folder, run as often as asked; the screen and status of
// the last run.
Result RunLinux(int variant, const std::string& root, const std::string& key, const RunOptions& how) {
  const std::string folder = root + "/" + how.inFolder;
  TempDir side;
  PtyOptions options;
  if (how.redirect) options.stdoutFile = side.File("stdout");
  if (how.unprivileged && geteuid() == 0) {
    OpenToNobody(folder);
    options.childSetup = [] {
      if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
        throw std::runtime_error("dropping to nobody");
    };
  }
  Result result;
  for (int i = 0; i < how.runs; ++i) {
    if (!how.arguments.empty()) {
      options.program = LinuxPrograms[variant - 1];
      options.workdir = folder;
      options.args = {how.arguments};
      PtySession session(options);
      result.status = session.WaitExit();
      result.screen = session.Screen();
      result.cursor = session.Cursor();
    } else {
      const InstallerRun run = RunInstaller(LinuxPrograms[variant - 1], folder, key, options);
      result = {run.status, run.screen, run.cursor, {}, "", ""};
    }
  }
  result.target = TargetIn(folder);
  if (how.redirect) result.standardOutput = Slurp(options.stdoutFile);
  result.screen.resize(25);
  return result;
}

struct Case {
  std::string name;
  std::function<void(const std::string& folder)> prepare;
  int before;   // the program that patched the target first, or 0
  int variant;  // the program run and compared
  std::string key;
  bool readOnly = false;
  bool redirect = false;
  std::string arguments = "";
  std::string inFolder = "";  // where prepare put the game, below the drive's root
  int runs = 1;
};

void Target(const std::string& folder, const std::vector<std::uint8_t>& bytes) {
  WriteFile(folder + "/RB.EXE", bytes);
}

std::vector<Case> Cases() {
  const auto sample = [](const std::string& f) { Target(f, RecognisedTarget()); };
  const auto inGames = [](const std::string& f) {
    std::filesystem::create_directories(f + "/GAMES/RB");
    Target(f + "/GAMES/RB", RecognisedTarget());
  };
  return {
      {"PatchOfTheSample1", sample, 0, 1, "y"},
      {"PatchOfTheSample2", sample, 0, 2, "y"},
      {"NRefuses", sample, 0, 1, "n"},
      {"NoTarget", [](const std::string&) {}, 0, 1, "y"},
      {"Unrecognised", [](const std::string& f) { Target(f, RandomBytes(50000, 7, Signatures::kAvoided)); }, 0, 1, "y"},
      {"SmallExampleLengthened", [](const std::string& f) { Target(f, RepeatedPattern(4)); }, 0, 2, "y"},
      {"ReadOnlyTarget", sample, 0, 1, "y", true},
      {"ReadOnlyTargetFailureLineRedirected", sample, 0, 2, "y", true, true},
      {"FolderNamedLikeTheTarget", [](const std::string& f) { std::filesystem::create_directory(f + "/RB.EXE"); }, 0, 1, "y"},
      {"SecondOverFirst", sample, 1, 2, "y"},
      {"FirstOverSecondRefused", sample, 2, 1, "y"},
      {"GameInAFolder", inGames, 0, 2, "y", false, false, "", "GAMES/RB"},
      {"TwoRunsInOneSession", sample, 0, 1, "y", false, false, "", "", 2},
      {"Version", sample, 0, 2, "", false, false, "--version"},
      {"RefusedArgument", sample, 0, 1, "", false, false, "--bogus"},
  };
}

using RunnerAndCase = std::tuple<const DosRunner*, Case>;

void PrintTo(const RunnerAndCase& c, std::ostream* out) { *out << std::get<0>(c)->name << " " << std::get<1>(c).name; }

class DosAgainstLinux : public testing::TestWithParam<RunnerAndCase> {};

TEST_P(DosAgainstLinux, SameScreenStatusAndBytes) {
  const DosRunner& runner = *std::get<0>(GetParam());
  const Case& c = std::get<1>(GetParam());
  SKIP_WITHOUT(runner);
  TempDir linux, dos;
  const std::string dosFolder = dos.path() + "/C";
  std::filesystem::create_directory(dosFolder);
  for (const std::string& folder : {linux.path(), dosFolder}) c.prepare(folder);
  if (c.before != 0) {
    ASSERT_EQ(RunLinux(c.before, linux.path(), "y", {}).status, 0);
    ASSERT_EQ(RunDos(runner, c.before, dosFolder, "y", {}).status, 0);
    ASSERT_EQ(TargetIn(linux.path()), TargetIn(dosFolder));
  }
  const std::vector<std::uint8_t> original = TargetIn(linux.path() + "/" + c.inFolder);
  if (c.readOnly) {
    chmod((linux.path() + "/RB.EXE").c_str(), 0444);
    chmod((dosFolder + "/RB.EXE").c_str(), 0444);
  }

  RunOptions how;
  how.unprivileged = c.readOnly;
  how.redirect = c.redirect;
  how.arguments = c.arguments;
  how.inFolder = c.inFolder;
  how.runs = c.runs;
  const Result onLinux = RunLinux(c.variant, linux.path(), c.key, how);
  const Result onDos = RunDos(runner, c.variant, dosFolder, c.key, how);
  // The words after a failure line are said in DOS terms: the Linux screen with those.
  Result expected = onLinux;
  if (WordsFor(static_cast<std::uint16_t>(onLinux.status))) {
    EXPECT_TRUE(SwapWrappedLine(expected.screen, expected.cursor,
                                HostStopReport(Host::Posix, c.variant, onLinux.status),
                                HostStopReport(Host::Dos, c.variant, onLinux.status)))
        << "no words on the Linux screen";
  }
  EXPECT_EQ(onDos.status, onLinux.status);
  EXPECT_EQ(onDos.screen, expected.screen);
  EXPECT_EQ(onDos.cursor, expected.cursor);
  EXPECT_EQ(onDos.target, onLinux.target);
  EXPECT_EQ(onDos.standardOutput, onLinux.standardOutput);
  if (c.redirect) {
    EXPECT_TRUE(IsFailureLine(onDos.standardOutput, 5)) << onDos.standardOutput;
  }
  if (c.readOnly) {
    EXPECT_EQ(onDos.status, 5);
    EXPECT_EQ(onDos.target, original);
  }
}

INSTANTIATE_TEST_SUITE_P(Emulator, DosAgainstLinux,
                         testing::Combine(testing::Values(&DosBox, &FreeDos), testing::ValuesIn(Cases())),
                         [](const testing::TestParamInfo<RunnerAndCase>& info) {
                           return std::get<0>(info.param)->name + "_" + std::get<1>(info.param).name;
                         });

std::vector<std::string> RowsOf(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

std::string WithCrLf(const std::string& text) {
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

void PrintTo(const DosRunner* runner, std::ostream* out) { *out << runner->name; }

class DosHelp : public testing::TestWithParam<const DosRunner*> {};

// /? as a DOS user meets it: the DOS text, line by line, into a file and on the screen, the
// prompt's line after it at the left edge; nothing else in the folder.
TEST_P(DosHelp, TheUsageInDosTerms) {
  const DosRunner& runner = *GetParam();
  SKIP_WITHOUT(runner);
  for (const int variant : {1, 2}) {
    SCOPED_TRACE("KELVANO" + std::to_string(variant));
    const std::string usage = HostUsage(Host::Dos, variant);
    TempDir dos;
    const std::string folder = dos.path() + "/C";
    std::filesystem::create_directory(folder);
    Target(folder, RecognisedTarget());

    RunOptions how;
    how.arguments = "/?";
    how.redirect = true;
    const std::string written = RunDos(runner, variant, folder, "", how).standardOutput;
    std::string lines = written;
    std::erase(lines, '\r');
    EXPECT_EQ(lines, usage);
    EXPECT_EQ(written, WithCrLf(usage)) << "DOS's line ends, CR LF";

    how.redirect = false;
    const Result shown = RunDos(runner, variant, folder, "", how);
    const std::vector<std::string> rows = RowsOf(usage);
    ASSERT_GE(shown.screen.size(), rows.size());
    EXPECT_EQ(std::vector<std::string>(shown.screen.begin(), shown.screen.begin() + static_cast<std::ptrdiff_t>(rows.size())), rows);
    EXPECT_EQ(shown.cursor, (std::pair<int, int>{static_cast<int>(rows.size()), 0}));
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.target, RecognisedTarget());
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"RB.EXE"});
  }
}

INSTANTIATE_TEST_SUITE_P(Emulator, DosHelp, testing::Values(&DosBox, &FreeDos),
                         [](const testing::TestParamInfo<const DosRunner*>& info) { return info.param->name; });

// What a real kernel and a real keyboard controller show, on FreeDOS: the program ends as
// it should, leaves DOS nothing to act on afterwards (the batch goes on, no break waits),
// and the target is left as it was.
constexpr const char* AfterTheRun = "ECHO THE NEXT LINE RAN";

struct KernelCase {
  std::string name;
  std::function<void(const std::string& folder)> prepare;
  std::string keys;         // waiting before the program starts
  std::string environment;  // for the runner: what it types when, the disk's state
  int status;
  std::function<void(const std::vector<std::string>& screen)> checkScreen;
};

int Count(const std::vector<std::string>& screen, std::string_view text) {
  int count = 0;
  for (const std::string& row : screen)
    for (std::size_t at = row.find(text); at != std::string::npos; at = row.find(text, at + 1)) ++count;
  return count;
}

std::string RowStartingWith(const std::vector<std::string>& screen, std::string_view start) {
  for (const std::string& row : screen)
    if (row.starts_with(start)) return row;
  return "";
}

void BreakOnceAndNoMore(const std::vector<std::string>& screen) {
  EXPECT_EQ(Count(screen, "^C"), 1);
  EXPECT_EQ(Count(screen, "Terminate batch"), 0);
  EXPECT_EQ(Count(screen, "Control-Break"), 0);
}

// A target whose scan takes long enough on a floppy for a key typed when it starts to come
// before its end.
std::vector<std::uint8_t> LongScanTarget() { return RecognisedTarget(1'200'000); }

std::vector<KernelCase> KernelCases() {
  const auto sample = [](const std::string& f) { Target(f, RecognisedTarget()); };
  const auto longScan = [](const std::string& f) { Target(f, LongScanTarget()); };
  // A game disk with room for the sample's clusters and not one more: the patch of the
  // small example lengthens it past its one cluster.
  const auto fullDisk = [](const std::string& f) {
    Target(f, RepeatedPattern(4));
    constexpr std::size_t FreeOnAFreshFloppy = 2847 * 512;
    WriteFile(f + "/FILLER.BIN", std::vector<std::uint8_t>(FreeOnAFreshFloppy - 512, 0xF6));
  };
  return {
      {"CtrlBreakAtThePrompt", sample, "", "FREEDOS_TYPE='(Y/N)?|ctrl-pause'", 255,
       [](const std::vector<std::string>& screen) {
         BreakOnceAndNoMore(screen);
         EXPECT_EQ(screen[PromptRow], std::string(PromptText) + " ^C");
       }},
      {"CtrlBreakDuringTheScan", longScan, "y", "FREEDOS_TYPE='" + std::string(ProgressText) + "|ctrl-pause'", 255,
       [](const std::vector<std::string>& screen) {
         BreakOnceAndNoMore(screen);
         const std::string row = screen[ProgressRow];
         EXPECT_TRUE(row.starts_with(ProgressText) && row.ends_with(".^C")) << row;
         EXPECT_LT(row.size(), ProgressLine(LongScanTarget()).size() + 2) << "stopped before the last dot";
       }},
      {"WriteProtectedDisk", sample, "y", "FREEDOS_LOCKED=1", 150,
       [](const std::vector<std::string>& screen) {
         EXPECT_TRUE(RowStartingWith(screen, "Runtime error 150 at ").ends_with(".")) << Count(screen, "Runtime");
         EXPECT_NE(RowStartingWith(screen, "KELVANO1: RB.EXE: "), "");
       }},
      {"FullDiskWhenThePatchLengthens", fullDisk, "y", "", 101,
       [](const std::vector<std::string>& screen) {
         EXPECT_TRUE(RowStartingWith(screen, "Runtime error 101 at ").ends_with(".")) << Count(screen, "Runtime");
       }},
  };
}

void PrintTo(const KernelCase& c, std::ostream* out) { *out << c.name; }

class RealKernel : public testing::TestWithParam<KernelCase> {};

TEST_P(RealKernel, EndsLeavingNothingPending) {
  const KernelCase& c = GetParam();
  SKIP_WITHOUT(FreeDos);
  TempDir dos;
  const std::string folder = dos.path() + "/B";
  std::filesystem::create_directory(folder);
  c.prepare(folder);
  const std::vector<std::uint8_t> original = TargetIn(folder);
  RunOptions how;
  how.environment = c.environment;
  how.after = AfterTheRun;
  const Result result = RunDos(FreeDos, 1, folder, c.keys, how);
  ASSERT_EQ(result.screen.size(), 25u) << "no screen from the run";
  EXPECT_EQ(result.status, c.status);
  c.checkScreen(result.screen);
  EXPECT_EQ(Count(result.screen, "THE NEXT LINE RAN"), 1) << "the batch went on after the program";
  EXPECT_EQ(result.ended, "keys 0 break 0\n") << "nothing waits for DOS";
  EXPECT_EQ(result.target, original);
}

INSTANTIATE_TEST_SUITE_P(FreeDos, RealKernel, testing::ValuesIn(KernelCases()),
                         [](const testing::TestParamInfo<KernelCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvano::test
