// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What only the DOS hosts show, beside the table of every host (tests/hosts_e2e_test.cc):
// the usage in DOS terms, in DOSBox and on FreeDOS; and on FreeDOS, a real kernel in QEMU,
// Ctrl-Break from the keyboard, a write-protected disk, a full one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "dos/dos_runner.h"
#include "support/lines.h"
#include "support/host_words.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/targets.h"

namespace kelvano::test {

void PrintTo(const DosRunner* runner, std::ostream* out) { *out << runner->name; }

namespace {

void Target(const std::string& folder, const std::vector<std::uint8_t>& bytes) {
  WriteFile(folder + "/RB.EXE", bytes);
}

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

class DosHelp : public testing::TestWithParam<const DosRunner*> {};

// /? as a DOS user meets it: the DOS text, line by line, into a file and on the screen, the
// prompt's line after it at the left edge; nothing else in the folder.
TEST_P(DosHelp, TheUsageInDosTerms) {
  const DosRunner& runner = *GetParam();
  SKIP_WITHOUT(DosHost(runner));
  for (const int variant : {1, 2}) {
    SCOPED_TRACE("KELVANO" + std::to_string(variant));
    const std::string usage = HostUsage(Host::Dos, variant);
    TempDir dos;
    const std::string folder = dos.path() + "/C";
    std::filesystem::create_directory(folder);
    Target(folder, RecognisedTarget());

    HostRun how{.variant = variant, .folder = folder, .redirect = true, .arguments = "/?"};
    const std::string written = RunDos(runner, how).standardOutput;
    std::string lines = written;
    std::erase(lines, '\r');
    EXPECT_EQ(lines, usage);
    EXPECT_EQ(written, WithCrLf(usage)) << "DOS's line ends, CR LF";

    how.redirect = false;
    const Seen shown = RunDos(runner, how);
    const std::vector<std::string> rows = RowsOf(usage);
    ASSERT_GE(shown.screen.size(), rows.size());
    EXPECT_EQ(std::vector<std::string>(shown.screen.begin(), shown.screen.begin() + static_cast<std::ptrdiff_t>(rows.size())), rows);
    EXPECT_EQ(shown.cursor, (std::pair<int, int>{static_cast<int>(rows.size()), 0}));
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.target, RecognisedTarget());
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"RB.EXE"});
  }
}

INSTANTIATE_TEST_SUITE_P(Emulator, DosHelp, testing::Values(&DosBox(), &FreeDos()),
                         [](const testing::TestParamInfo<const DosRunner*>& info) { return info.param->name; });

// DOSBox's image driver loses its place in a file that ends on a cluster's end once a
// handle stood there: files of such sizes and of sizes one byte past them are patched on
// a floppy image (512-byte clusters) and a hard-disk image (2 KB clusters) all the same;
// 1 MiB + 512 ends on a cluster's end only on the floppy.
class DosBoxImages : public testing::TestWithParam<std::tuple<const DosRunner*, std::size_t>> {};

TEST_P(DosBoxImages, PatchAFileOfAnySize) {
  const DosRunner& runner = *std::get<0>(GetParam());
  const std::size_t size = std::get<1>(GetParam());
  SKIP_WITHOUT(DosHost(runner));
  TempDir dos;
  const std::string folder = dos.path() + "/C";
  std::filesystem::create_directory(folder);
  Target(folder, RecognisedTarget(size));
  const Seen seen = RunDos(runner, {.variant = 2, .folder = folder, .keys = "y"});
  EXPECT_EQ(seen.status, 0);
  EXPECT_EQ(seen.target, Patched(RecognisedTarget(size), 2));
}

INSTANTIATE_TEST_SUITE_P(Emulator, DosBoxImages,
                         testing::Combine(testing::Values(&DosBoxFloppyImage(), &DosBoxDiskImage()),
                                          testing::Values(std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
                                                          (std::size_t{1} << 20) + 512)),
                         [](const testing::TestParamInfo<std::tuple<const DosRunner*, std::size_t>>& info) {
                           return std::get<0>(info.param)->name + "_" + std::to_string(std::get<1>(info.param));
                         });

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
  std::string before = "";  // a batch line before the program
  bool patches = false;     // the run ends with RB.EXE patched
  bool typedInTheScan = false;  // the key typed must come before the scan's last dot
  std::string arguments = "";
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

std::string Shown(const std::vector<std::string>& screen) {
  std::string text;
  for (const std::string& row : screen) text += row + "\n";
  return text;
}

void BreakOnceAndNoMore(const std::vector<std::string>& screen) {
  EXPECT_EQ(Count(screen, "^C"), 1);
  EXPECT_EQ(Count(screen, "Terminate batch"), 0);
  EXPECT_EQ(Count(screen, "Control-Break"), 0);
}

// The check's line, then "^C", then the batch's next line.
void CheckLineThenCaretC(const std::vector<std::string>& screen) {
  const std::vector<std::string> rows = Trimmed(screen);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end() - 1),
            (std::vector<std::string>{CheckText(TargetState::Original, 1), "^C"}))
      << Shown(screen);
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
       },
       "", false, true},
      // Ctrl-C is DOS's to see, and DOS looks for it in every call only with BREAK ON; at the
      // prompt the program reads the key itself. The key comes at the same point of the
      // scan with BREAK OFF as with BREAK ON, where it stops the scan before its end.
      {"CtrlCDuringTheScanWithBreakOn", longScan, "y", "FREEDOS_TYPE='" + std::string(ProgressText) + "|ctrl-c'", 255,
       [](const std::vector<std::string>& screen) {
         BreakOnceAndNoMore(screen);
         const std::string row = screen[ProgressRow];
         EXPECT_TRUE(row.starts_with(ProgressText) && row.ends_with(".^C")) << row;
         EXPECT_LT(row.size(), ProgressLine(LongScanTarget()).size() + 2) << "stopped before the last dot";
       },
       "BREAK ON", false, true},
      {"CtrlCDuringTheScanWithBreakOff", longScan, "y", "FREEDOS_TYPE='" + std::string(ProgressText) + "|ctrl-c'", 0,
       [](const std::vector<std::string>& screen) {
         EXPECT_EQ(Count(screen, "^C"), 0) << Shown(screen);
         EXPECT_EQ(Count(screen, Complete), 1) << Shown(screen);
       },
       "BREAK OFF", true, true},
      {"CtrlCAtThePromptWithBreakOn", sample, "", "FREEDOS_TYPE='(Y/N)?|ctrl-c'", 0,
       [](const std::vector<std::string>& screen) {
         EXPECT_EQ(Count(screen, "^C"), 0) << Shown(screen);
         EXPECT_EQ(Count(screen, Cancelled), 1) << Shown(screen);
       },
       "BREAK ON"},
      {"CtrlCAtThePromptWithBreakOff", sample, "", "FREEDOS_TYPE='(Y/N)?|ctrl-c'", 0,
       [](const std::vector<std::string>& screen) {
         EXPECT_EQ(Count(screen, "^C"), 0) << Shown(screen);
         EXPECT_EQ(Count(screen, Cancelled), 1) << Shown(screen);
       },
       "BREAK OFF"},
      // The check shows nothing while it scans: the key comes once QEMU has read 400 KB of its
      // disks after the batch line shows, inside the scan of the 1.2 MB file, whatever the
      // host's speed (typed as the line shows, the shell may take it before the program
      // starts); it waits until the check's line is out.
      {"CtrlBreakDuringTheCheck", longScan, "", "FREEDOS_TYPE='CHECKING RB.EXE|\nread>400000|ctrl-pause'", 255,
       [](const std::vector<std::string>& screen) {
         BreakOnceAndNoMore(screen);
         CheckLineThenCaretC(screen);
       },
       "ECHO CHECKING RB.EXE", false, false, "/CHECK"},
      // DOS shows its own "^C" where it noticed the key, before the line.
      {"CtrlCDuringTheCheckWithBreakOn", longScan, "", "FREEDOS_TYPE='CHECKING RB.EXE|\nread>400000|ctrl-c'", 255,
       [](const std::vector<std::string>& screen) {
         EXPECT_EQ(Count(screen, "^C"), 2) << Shown(screen);
         EXPECT_EQ(Count(screen, "Terminate batch"), 0);
         CheckLineThenCaretC(screen);
       },
       "BREAK ON\nECHO CHECKING RB.EXE", false, false, "/CHECK"},
      {"WriteProtectedDisk", sample, "y", "FREEDOS_LOCKED=1", 150,
       [](const std::vector<std::string>& screen) {
         EXPECT_TRUE(RowStartingWith(screen, "Runtime error 150 at ").ends_with(".")) << Count(screen, "Runtime");
         EXPECT_EQ(Count(screen, ProgressText), 0) << "the disk is asked before anything waits to be written";
         const std::vector<std::string> words = WrappedAtSpaces(HostStopReport(Host::Dos, 1, 150));
         EXPECT_TRUE(std::search(screen.begin(), screen.end(), words.begin(), words.end()) != screen.end())
             << "wanted the rows of: " << HostStopReport(Host::Dos, 1, 150) << "\n" << Shown(screen);
       }},
      {"FullDiskWhenThePatchLengthens", fullDisk, "y", "", 101,
       [](const std::vector<std::string>& screen) {
         EXPECT_TRUE(RowStartingWith(screen, "Runtime error 101 at ").ends_with(".")) << Count(screen, "Runtime");
       }},
      // The deepest run of all: the same put-back, then the run's rows shown again in the
      // player's 40 columns (the dump holds two of its rows in each of its own).
      {"FullDiskGivenBackIn40Columns", fullDisk, "y", "", 101,
       [](const std::vector<std::string>& screen) {
         EXPECT_EQ(Count(screen, "Runtime error 101 at "), 1) << Shown(screen);
       },
       "A:\\VIDEO mode 1"},
  };
}

void PrintTo(const KernelCase& c, std::ostream* out) { *out << c.name; }

class RealKernel : public testing::TestWithParam<KernelCase> {};

TEST_P(RealKernel, EndsLeavingNothingPending) {
  const KernelCase& c = GetParam();
  SKIP_WITHOUT(DosHost(FreeDos()));
  TempDir dos;
  const std::string folder = dos.path() + "/B";
  std::filesystem::create_directory(folder);
  c.prepare(folder);
  const std::vector<std::uint8_t> original = TargetIn(folder);
  // A date of the game's own years, which no run of today could give it by chance.
  const auto gameDate = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30);
  const auto keptDate = std::chrono::floor<std::chrono::minutes>(gameDate);
  if (!original.empty()) std::filesystem::last_write_time(folder + "/RB.EXE", keptDate);
  const DosSeen result = RunDos(FreeDos(), {.variant = 1, .folder = folder, .keys = c.keys, .arguments = c.arguments},
                                {.environment = c.environment, .after = AfterTheRun, .before = c.before});
  ASSERT_EQ(result.screen.size(), 25u) << "no screen from the run";
  EXPECT_EQ(result.status, c.status);
  c.checkScreen(result.screen);
  EXPECT_EQ(Count(result.screen, "THE NEXT LINE RAN"), 1) << "the batch went on after the program";
  EXPECT_EQ(result.ended, "keys 0 break 0\n") << "nothing waits for DOS";
  if (c.typedInTheScan) {
    ASSERT_EQ(result.typed.size(), 25u);
    const std::string row = result.typed[ProgressRow];
    EXPECT_TRUE(row.starts_with(ProgressText) && row.size() < ProgressLine(LongScanTarget()).size())
        << "the key came after the scan: " << row;
  }
  if (c.patches) {
    EXPECT_EQ(result.target, Patched(original, 1));
  } else {
    EXPECT_EQ(result.target, original);
    // The directory entry's date and time too, a failed write put back included.
    if (!original.empty()) {
      EXPECT_TRUE(std::filesystem::last_write_time(folder + "/RB.EXE") == keptDate);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FreeDos, RealKernel, testing::ValuesIn(KernelCases()),
                         [](const testing::TestParamInfo<KernelCase>& info) { return info.param.name; });

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::erase(text, '\r');
  return text;
}

// One break rule on every DOS host: a Ctrl-Break, or a Ctrl-C that DOS reports (BREAK ON),
// during the check or the patch waits until the run has said what became of RB.EXE, then
// shows "^C" and ends with 255; during the dialogue's scan it stops the scan. BREAKIN makes
// the break happen inside a DOS call on the file, as the keyboard BIOS or DOS would; a key
// typed ahead of a Ctrl-Break stays for the shell, and neither the break flag nor the
// break's key outlives the run.
struct BreakCase {
  std::string name;
  std::string launcher;  // BREAKIN's words before the program
  std::string arguments;
  std::string keys;
  std::vector<std::string> lastRows;  // the screen's last rows that are not blank
  bool patches;
  bool typedAhead;  // a key stays in the BIOS buffer for the shell
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class DosBreaks : public testing::TestWithParam<std::tuple<const DosRunner*, BreakCase>> {};

TEST_P(DosBreaks, EndWithCaretCAnd255AfterTheOutcome) {
  const DosRunner& runner = *std::get<0>(GetParam());
  const BreakCase& c = std::get<1>(GetParam());
  SKIP_WITHOUT(DosHost(runner));
  TempDir dos;
  const std::string folder = dos.path() + "/B";
  std::filesystem::create_directory(folder);
  Target(folder, RecognisedTarget());
  // After the status is taken, what waits for the shell: on FreeDOS ENDQEMU says it.
  const DosSeen result =
      RunDos(runner, {.variant = 1, .folder = folder, .keys = c.keys, .arguments = c.arguments},
             {.environment = "DOS_AFTER='T:\\HOSTPROB waiting > C:\\WAIT.TXT'", .launcher = "BREAKIN " + c.launcher});
  EXPECT_EQ(result.status, 255);
  const std::vector<std::string> rows = Trimmed(result.screen);
  ASSERT_GE(rows.size(), c.lastRows.size()) << Shown(result.screen);
  EXPECT_EQ(std::vector<std::string>(rows.end() - static_cast<std::ptrdiff_t>(c.lastRows.size()), rows.end()),
            c.lastRows)
      << Shown(result.screen);
  EXPECT_EQ(Count(result.screen, "^C"), 1) << Shown(result.screen);
  if (&runner == &FreeDos()) {
    EXPECT_EQ(result.ended, c.typedAhead ? "keys 1 break 0\n" : "keys 0 break 0\n");
  } else {
    EXPECT_EQ(Slurp(folder + "/WAIT.TXT"), c.typedAhead ? "keys 6B:25 break 0\n" : "keys break 0\n");
    std::filesystem::remove(folder + "/WAIT.TXT");
  }
  EXPECT_EQ(result.target, c.patches ? Patched(RecognisedTarget(), 1) : RecognisedTarget());
}

std::vector<BreakCase> BreakCases() {
  const std::string checkLine = CheckText(TargetState::Original, 1);
  constexpr bool typedAhead = true, nothingWaits = false;
  return {
      {"CtrlBreakDuringTheCheck", "read 20 break", "/CHECK", "", {checkLine, "^C"}, false, typedAhead},
      {"CtrlCDuringTheCheck", "read 20 ctrlc", "/CHECK", "", {checkLine, "^C"}, false, nothingWaits},
      {"CtrlBreakAtTheWrite", "write 1 break", "", "y", {"  RB.EXE Has Been Patched", "^C"}, true, typedAhead},
      {"CtrlCAtTheWrite", "write 1 ctrlc", "", "y", {"  RB.EXE Has Been Patched", "^C"}, true, nothingWaits},
      {"CtrlBreakDuringTheScan", "read 20 break", "", "y", {"Patching RB.EXE", "  Locating Stick Routines........^C"},
       false, typedAhead},
  };
}

INSTANTIATE_TEST_SUITE_P(Emulator, DosBreaks,
                         testing::Combine(testing::Values(&DosBox(), &FreeDos()), testing::ValuesIn(BreakCases())),
                         [](const testing::TestParamInfo<std::tuple<const DosRunner*, BreakCase>>& info) {
                           return std::get<0>(info.param)->name + "_" + std::get<1>(info.param).name;
                         });

// DOS keeps a file-table entry for as long as a close of it fails, until the PC restarts:
// with FILES=20, a kernel that kept one for each of these runs would refuse an open to the
// sixteenth. The batch writes to A:, since B: takes nothing.
TEST(FreeDosSession, FailedRunsOnAWriteProtectedDiskLeaveNoFileHandle) {
  SKIP_WITHOUT(DosHost(FreeDos()));
  TempDir dos;
  const std::string folder = dos.path() + "/B";
  std::filesystem::create_directory(folder);
  Target(folder, RecognisedTarget());
  constexpr int Runs = 20;
  const std::string handles = "A:\\HOSTPROB handles >> A:\\OUT\\HANDLES.TXT";
  const DosSeen result = RunDos(
      FreeDos(), {.variant = 1, .folder = folder, .keys = "y", .runs = Runs},
      {.environment = "FREEDOS_LOCKED=1 DOS_TIMEOUT=300",
       .after = handles,
       .before = handles,
       .afterEach = "IF ERRORLEVEL 150 IF NOT ERRORLEVEL 151 ECHO 150 >> A:\\OUT\\STATUSES.TXT\n"
                    "IF NOT ERRORLEVEL 150 ECHO below 150 >> A:\\OUT\\STATUSES.TXT\n"
                    "IF ERRORLEVEL 151 ECHO above 150 >> A:\\OUT\\STATUSES.TXT"});
  std::string each150;
  for (int i = 0; i < Runs; ++i) each150 += "150 \n";
  EXPECT_EQ(Slurp(folder + "/STATUSES.TXT"), each150) << Shown(result.screen);
  // Before the runs and after them: as many free entries, and a program opens a file.
  const std::vector<std::string> counts = RowsOf(Slurp(folder + "/HANDLES.TXT"));
  ASSERT_EQ(counts.size(), 4u) << Slurp(folder + "/HANDLES.TXT");
  EXPECT_TRUE(counts[0].starts_with("free ") && counts[0] != "free 0") << counts[0];
  EXPECT_EQ(counts[2], counts[0]) << "file-table entries kept by the failed runs";
  EXPECT_EQ(counts[1], "open 0");
  EXPECT_EQ(counts[3], "open 0");
  EXPECT_EQ(result.ended, "keys 0 break 0\n");
  EXPECT_EQ(result.target, RecognisedTarget());
}

// The FreeDOS package as its installer leaves it: the ZIP unpacked under DOSDIR (A:\\FDOS
// here), its BIN on the PATH, and nothing else of the programs on any drive. In the game's
// directory both are found by their names alone.
TEST(FreeDosPackage, ItsProgramsRunFromThePathInTheGamesDirectory) {
  SKIP_WITHOUT(DosHost(FreeDos()));
  TempDir work;
  const std::string build = KELVANO_DOS_BUILD;
  ASSERT_EQ(std::system(("cd '" + work.path() + "' && cpack --config '" + build + "/CPackConfig.cmake' -G ZIP -B '" +
                         work.path() + "/out' >cpack.log 2>&1")
                            .c_str()),
            0)
      << Slurp(work.path() + "/cpack.log");
  const std::string dosDir = work.path() + "/boot/FDOS";
  std::filesystem::create_directories(dosDir);
  ASSERT_EQ(std::system(("unzip -q '" + work.path() + "/out/KELVANO.ZIP' -d '" + dosDir + "'").c_str()), 0);
  const std::string tools = work.path() + "/tools";
  std::filesystem::create_directory(tools);
  for (const char* tool : {"STUFKEYS.COM", "ENDQEMU.COM"})
    std::filesystem::copy_file(build + "/" + tool, tools + "/" + tool);
  const std::string folder = work.path() + "/B";
  std::filesystem::create_directory(folder);
  Target(folder, RecognisedTarget());

  const DosSeen result = RunDos(FreeDos(), {.variant = 1, .folder = folder, .keys = "y", .runs = 1},
                                {.environment = "FREEDOS_BOOT_TREE='" + work.path() + "/boot'",
                                 .after = "KELVANO2 /? > A:\\OUT\\USAGE.TXT",
                                 .before = "SET DOSDIR=A:\\FDOS\nSET PATH=A:\\FDOS\\BIN",
                                 .tools = tools,
                                 .fromPath = true});
  EXPECT_EQ(Count(result.screen, Complete), 1) << Shown(result.screen);
  EXPECT_EQ(result.target, Patched(RecognisedTarget(), 1));
  std::string usage = Slurp(folder + "/USAGE.TXT");
  EXPECT_EQ(usage, HostUsage(Host::Dos, 2)) << "the last program's output";
  EXPECT_EQ(result.ended, "keys 0 break 0\n");
}

}  // namespace
}  // namespace kelvano::test
