// The DOS programs in DOSBox against the Linux ones on the same target: the same screen,
// cursor, exit status and every byte of RB.EXE afterwards.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "services/screen.h"
#include "support/host_words.h"
#include "support/installer_run.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

const std::string LinuxPrograms[] = {KELVANO1_PATH, KELVANO2_PATH};
const std::string DosBuild = KELVANO_DOS_BUILD;
const std::string DosRun = KELVANO_DOSBOX_RUN;

struct Result {
  int status = -1;
  std::vector<std::string> screen;
  std::pair<int, int> cursor;
  std::vector<std::uint8_t> target;  // empty when there is no RB.EXE file
  std::string standardOutput;        // when it went into a file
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
  bool redirect = false;  // standard output into a file
  std::string arguments = {};  // after the program's name, with the space before them
};

Result RunDos(int variant, const std::string& folder, const std::string& key, RunOptions how) {
  const std::string program =
      "T:\\KELVANO" + std::to_string(variant) + how.arguments + (how.redirect ? " > ERR.TXT" : "");
  const std::string command = (how.unprivileged ? AsUnprivileged(folder) : "") + "'" + DosRun + "' '" +
                              DosBuild + "' '" + folder + "' '" + program + "' " + key;
  Result result;
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "no result from DOSBox: " << command;
    return result;
  }
  std::ifstream(folder + "/STATUS.TXT") >> result.status;
  ReadDump(folder + "/SCREEN.TXT", result);
  if (how.redirect) result.standardOutput = Slurp(folder + "/ERR.TXT");
  for (const char* made : {"STATUS.TXT", "SCREEN.TXT", "RUN.BAT", "ERR.TXT"})
    std::filesystem::remove(folder + "/" + made);
  result.target = TargetIn(folder);
  return result;
}

Result RunLinux(int variant, const std::string& folder, const std::string& key, RunOptions how) {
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
  const InstallerRun run = RunInstaller(LinuxPrograms[variant - 1], folder, key, options);
  Result result{run.status, run.screen, run.cursor, TargetIn(folder), ""};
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
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void Target(const std::string& folder, const std::vector<std::uint8_t>& bytes) {
  WriteFile(folder + "/RB.EXE", bytes);
}

std::vector<Case> Cases() {
  const auto sample = [](const std::string& f) { Target(f, RecognisedTarget()); };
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
  };
}

class DosAgainstLinux : public testing::TestWithParam<Case> {};

TEST_P(DosAgainstLinux, SameScreenStatusAndBytes) {
  const Case& c = GetParam();
  TempDir linux, dos;
  const std::string dosFolder = dos.path() + "/C";
  std::filesystem::create_directory(dosFolder);
  for (const std::string& folder : {linux.path(), dosFolder}) c.prepare(folder);
  if (c.before != 0) {
    ASSERT_EQ(RunLinux(c.before, linux.path(), "y", {}).status, 0);
    ASSERT_EQ(RunDos(c.before, dosFolder, "y", {}).status, 0);
    ASSERT_EQ(TargetIn(linux.path()), TargetIn(dosFolder));
  }
  const std::vector<std::uint8_t> original = TargetIn(linux.path());
  if (c.readOnly) {
    chmod((linux.path() + "/RB.EXE").c_str(), 0444);
    chmod((dosFolder + "/RB.EXE").c_str(), 0444);
  }

  const RunOptions how{c.readOnly, c.redirect};
  const Result onLinux = RunLinux(c.variant, linux.path(), c.key, how);
  const Result onDos = RunDos(c.variant, dosFolder, c.key, how);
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

// /? as a DOS user meets it: the DOS text, line by line, into a file and on the screen, the
// prompt's line after it at the left edge; nothing else in the folder.
TEST(DosHelp, TheUsageInDosTerms) {
  for (const int variant : {1, 2}) {
    SCOPED_TRACE("KELVANO" + std::to_string(variant));
    const std::string usage = HostUsage(Host::Dos, variant);
    const std::string program = "T:\\KELVANO" + std::to_string(variant) + " /?";
    TempDir dos;
    const std::string folder = dos.path() + "/C";
    std::filesystem::create_directory(folder);
    Target(folder, RecognisedTarget());

    const std::string redirected = "'" + DosRun + "' '" + DosBuild + "' '" + folder + "' '" + program + " > HELP.TXT'";
    ASSERT_EQ(std::system(redirected.c_str()), 0) << redirected;
    const std::string written = Slurp(folder + "/HELP.TXT");
    std::string lines = written;
    std::erase(lines, '\r');
    EXPECT_EQ(lines, usage);
    EXPECT_EQ(written, WithCrLf(usage)) << "DOS's line ends, CR LF";

    const Result shown = RunDos(variant, folder, "", {.arguments = " /?"});
    std::filesystem::remove(folder + "/HELP.TXT");
    const std::vector<std::string> rows = RowsOf(usage);
    ASSERT_GE(shown.screen.size(), rows.size());
    EXPECT_EQ(std::vector<std::string>(shown.screen.begin(), shown.screen.begin() + static_cast<std::ptrdiff_t>(rows.size())), rows);
    EXPECT_EQ(shown.cursor, (std::pair<int, int>{static_cast<int>(rows.size()), 0}));
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.target, RecognisedTarget());
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"RB.EXE"});
  }
}

INSTANTIATE_TEST_SUITE_P(Emulator, DosAgainstLinux, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvano::test
