// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The check as a user or a batch file meets it: one line on standard output naming what
// RB.EXE holds and what to do, a status for each state, nothing on the terminal, and the
// file not written, not even its times, read-only or not.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "support/lines.h"
#include "support/as_nobody.h"
#include "support/installer_run.h"
#include "support/patched_target.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano::test {
namespace {

namespace fs = std::filesystem;

const std::string Programs[] = {KELVANO1_PATH, KELVANO2_PATH};

struct CheckSeen {
  int status;
  std::string out, err, terminal;
};

CheckSeen Check(int variant, const std::string& folder, const std::string& form = "--check",
                AsNobody* nobody = nullptr) {
  TempDir side;
  PtyOptions options = Options(Programs[variant - 1], folder);
  options.args = {form};
  options.stdoutFile = side.File("out");
  options.stderrFile = side.File("err");
  if (nobody != nullptr) {
    options.program = nobody->Copy(options.program);
    options.childSetup = nobody->Drop();
  }
  PtySession session(options);
  const int status = session.WaitExit();
  return {status, ReadText(options.stdoutFile), ReadText(options.stderrFile), session.RawOutput()};
}

struct StateCase {
  const char* name;
  std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& original, int own)> target;
  int status[2];        // as KELVANO1 and KELVANO2 give it
  std::string line[2];  // as they say it
};

constexpr std::size_t CallsEnd = 18;  // the bytes both tables write: 00, 0E and the two calls

const StateCase StateCases[] = {
    {"original", [](const auto& original, int) { return original; }, {120, 120},
     {"RB.EXE shows no patch: KELVANO1 can patch it", "RB.EXE shows no patch: KELVANO2 can patch it"}},
    {"own whole patch", [](const auto& original, int own) { return Patched(original, own); }, {121, 121},
     {"RB.EXE holds KELVANO1's whole patch: nothing is left to do",
      "RB.EXE holds KELVANO2's whole patch: nothing is left to do"}},
    {"own patch cut short", [](const auto& original, int own) { return PatchedFrom(original, own, CallsEnd); },
     {122, 122},
     {"RB.EXE holds part of KELVANO1's patch: run KELVANO1 again to complete it",
      "RB.EXE holds part of KELVANO2's patch: run KELVANO2 again to complete it"}},
    {"other's whole patch", [](const auto& original, int own) { return Patched(original, 3 - own); }, {123, 123},
     {"RB.EXE holds KELVANO2's whole patch: restore your backup to use KELVANO1",
      "RB.EXE holds KELVANO1's whole patch: KELVANO2 can patch it in its place"}},
    {"other's patch cut short",
     [](const auto& original, int own) { return PatchedFrom(original, 3 - own, CallsEnd); }, {124, 124},
     {"RB.EXE holds part of KELVANO2's patch: restore your backup or run KELVANO2",
      "RB.EXE holds part of KELVANO1's patch: KELVANO2 can patch it whole"}},
    {"not a known version", [](const auto&, int) { return RandomBytes(50000, 7, Signatures::kAvoided); }, {125, 125},
     {"RB.EXE is not a version these programs know: nothing can be patched",
      "RB.EXE is not a version these programs know: nothing can be patched"}},
    {"the calls alone", [](const auto& original, int own) { return PatchedUpTo(original, 3 - own, CallsEnd); },
     {118, 118},
     {"RB.EXE holds a patch either program began: KELVANO1 can complete it",
      "RB.EXE holds a patch either program began: KELVANO2 can complete it"}},
    {"KELVANO2's write cut after its 02 74", [](const auto& original, int) { return PatchedUpTo(original, 2, 20); },
     {119, 118},
     {"RB.EXE may hold part of KELVANO2's patch: restore your backup or run KELVANO2",
      "RB.EXE holds a patch either program began: KELVANO2 can complete it"}},
};

std::int64_t ChangedNs(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return std::int64_t{status.st_ctim.tv_sec} * 1'000'000'000 + status.st_ctim.tv_nsec;
}

TEST(Check, NamesEveryStateWithItsStatusAndWritesNothing) {
  const std::vector<std::uint8_t> original = RecognisedTarget();
  for (const StateCase& c : StateCases) {
    for (const int variant : {1, 2}) {
      for (const std::string form : {"--check", "/CHECK", "/check"}) {
        SCOPED_TRACE(std::string(c.name) + ", KELVANO" + std::to_string(variant) + " " + form);
        TempDir folder;
        const std::string path = folder.File("RB.EXE");
        const std::vector<std::uint8_t> target = c.target(original, variant);
        WriteFile(path, target);
        const auto written = fs::last_write_time(path);
        const std::int64_t changed = ChangedNs(path);
        const CheckSeen seen = Check(variant, folder.path(), form);
        EXPECT_EQ(seen.status, c.status[variant - 1]);
        EXPECT_EQ(seen.out, c.line[variant - 1] + "\n");
        EXPECT_LE(seen.out.size(), 80u) << "one line of an 80-column screen";
        EXPECT_EQ(seen.err, "");
        EXPECT_EQ(seen.terminal, "") << "no screen cleared, nothing asked";
        EXPECT_EQ(ReadFile(path), target);
        EXPECT_EQ(fs::last_write_time(path), written);
        EXPECT_EQ(ChangedNs(path), changed);
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"RB.EXE"});
      }
    }
  }
}

// Opened to read only: a file nobody may write is checked all the same, and where the
// program would write it, the line says that it can once the file is writable, as the
// run then stops with access denied.
TEST(Check, ReadsAReadOnlyFile) {
  std::optional<AsNobody> nobody;
  if (AsNobody::Needed()) {
    nobody = AsNobody::Find();
    if (!nobody) GTEST_SKIP() << "no user nobody";
  }
  const std::vector<std::uint8_t> original = RecognisedTarget();
  for (const int variant : {1, 2}) {
    const struct {
      std::vector<std::uint8_t> target;
      int status;
      std::string line;
    } cases[] = {
        {PatchedFrom(original, variant, CallsEnd), 122,
         "RB.EXE holds part of KELVANO" + std::to_string(variant) + "'s patch: KELVANO" + std::to_string(variant) +
             " can patch it once writable"},
        {original, 120, "RB.EXE shows no patch: KELVANO" + std::to_string(variant) + " can patch it once writable"},
        {Patched(original, variant), 121, StateCases[1].line[variant - 1]},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.line);
      TempDir folder;
      const std::string path = folder.File("RB.EXE");
      WriteFile(path, c.target);
      fs::permissions(path, fs::perms(0444));
      if (nobody) AsNobody::Open(folder.path());
      const CheckSeen seen = Check(variant, folder.path(), "--check", nobody ? &*nobody : nullptr);
      EXPECT_EQ(seen.status, c.status) << seen.err;
      EXPECT_EQ(seen.out, c.line + "\n");
      EXPECT_LE(seen.out.size(), 80u);
      EXPECT_EQ(ReadFile(path), c.target);
      if (c.status == 121) continue;
      PtyOptions run = Options(Programs[variant - 1], folder.path());
      if (nobody) {
        run.program = nobody->Copy(run.program);
        run.childSetup = nobody->Drop();
      }
      PtySession session(run);
      ASSERT_TRUE(WaitForPrompt(session)) << session.ScreenText();
      session.Type("y");
      EXPECT_EQ(session.WaitExit(), 5) << session.ScreenText();
      EXPECT_EQ(ReadFile(path), c.target);
    }
  }
}

// A folder without RB.EXE, the commonest mistake, gets the dialogue's plain words and the
// status of a file not found; nothing is made there.
TEST(Check, SaysInPlainWordsThatTheFolderHoldsNoTarget) {
  for (const int variant : {1, 2}) {
    TempDir missing;
    const CheckSeen none = Check(variant, missing.path());
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "Can't Find RB.EXE: run the program in the game's folder\n");
    EXPECT_EQ(none.err, "");
    EXPECT_EQ(none.terminal, "");
    EXPECT_EQ(FolderEntries(missing.path()), std::vector<std::string>{});
  }
}

// What stops a patch's scan stops the check's, with the same numbers and words: a name
// that is there but leads nowhere is no missing file.
TEST(Check, FailsAsTheScanFails) {
  TempDir linked;
  fs::create_symlink("/nonexistent", linked.File("RB.EXE"));
  const CheckSeen nowhere = Check(1, linked.path());
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_TRUE(IsFailureLine(nowhere.out, 2)) << nowhere.out;
  EXPECT_EQ(nowhere.err, StopReport(1, 2));

  TempDir folder;
  fs::create_directory(folder.File("RB.EXE"));
  const CheckSeen directory = Check(2, folder.path());
  EXPECT_EQ(directory.status, 5) << directory.out << directory.err;
  EXPECT_TRUE(IsFailureLine(directory.out, 5)) << directory.out;
  EXPECT_EQ(directory.err, StopReport(2, 5, RunCause::Folder)) << "the words say it is a folder";

  // A folder the user may not enter: access denied, as the open of RB.EXE says it.
  std::optional<AsNobody> nobody;
  if (AsNobody::Needed()) nobody = AsNobody::Find();
  if (!nobody) return;
  TempDir closed;
  WriteFile(closed.File("RB.EXE"), RecognisedTarget());
  fs::permissions(closed.path(), fs::perms(0700));
  const CheckSeen shut = Check(1, closed.path(), "--check", &*nobody);
  EXPECT_EQ(shut.status, 5) << shut.out << shut.err;
}

// What the open meets on the way has words of its own: a loop of links, a socket in the
// name; and a chain of links whose parts, joined, are longer than any path the system
// takes is followed as the kernel follows it, from folder to folder.
TEST(Check, ALoopOfLinksASocketAndALongChainOfLinks) {
  {
    TempDir folder;
    fs::create_symlink("LOOP", folder.File("RB.EXE"));
    fs::create_symlink("RB.EXE", folder.File("LOOP"));
    const CheckSeen seen = Check(1, folder.path());
    EXPECT_EQ(seen.status, 2) << seen.out << seen.err;
    EXPECT_EQ(seen.err, StopReport(1, 2, RunCause::LinkLoop));
  }
  {
    TempDir folder;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder.File("RB.EXE");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const CheckSeen seen = Check(1, folder.path());
    close(fd);
    EXPECT_EQ(seen.status, 5) << seen.out << seen.err;
    EXPECT_EQ(seen.err, StopReport(1, 5, RunCause::NotAFile));
  }
  {
    TempDir folder;
    const std::string longName(250, 'd');
    fs::create_directory(folder.File(longName));
    const int hops = 20;  // 20 times "ddd.../.." is past 4096 bytes, and within the kernel's 40 links
    for (int hop = 1; hop < hops; ++hop)
      fs::create_symlink(longName + "/../HOP" + std::to_string(hop + 1), folder.File("HOP" + std::to_string(hop)));
    fs::create_symlink("GAME.BIN", folder.File("HOP" + std::to_string(hops)));
    fs::create_symlink("HOP1", folder.File("RB.EXE"));
    const std::vector<std::uint8_t> original = RecognisedTarget();
    WriteFile(folder.File("GAME.BIN"), original);
    ASSERT_EQ(ReadFile(folder.File("RB.EXE")), original) << "the kernel follows the chain";
    const CheckSeen seen = Check(1, folder.path());
    EXPECT_EQ(seen.status, 120) << seen.out << seen.err;
    EXPECT_EQ(seen.err, "");
    const InstallerRun run = RunInstaller(KELVANO1_PATH, folder.path(), "y");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(folder.File("GAME.BIN")), Patched(original, 1));
  }
}

// A pipe with nothing writing to it, or a device, named RB.EXE is refused, not waited on
// nor read as a file: by the check, and by a run before anything is written.
TEST(Check, RefusesAPipeOrADevice) {
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
      {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
      {"a link to /dev/null", [](const std::string& path) { fs::create_symlink("/dev/null", path); }},
  };
  for (const auto& [name, make] : cases) {
    TempDir folder;
    make(folder.File("RB.EXE"));
    const CheckSeen seen = Check(1, folder.path());
    EXPECT_EQ(seen.status, 5) << name << ": " << seen.out << seen.err;
    EXPECT_EQ(seen.err, StopReport(1, 5, RunCause::NotAFile)) << name;
    const InstallerRun run = RunInstaller(KELVANO1_PATH, folder.path(), "y");
    EXPECT_EQ(run.status, 5) << name;
  }
}

}  // namespace
}  // namespace kelvano::test
