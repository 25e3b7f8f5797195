// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Real faults met by the real installers on a terminal: a file they may not write, a
// folder in its place, no descriptor left, a size beyond their offsets, the file-size
// limit, failing disks, no memory (breaks and races: interruptions_e2e_test.cc).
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

std::function<std::string(const std::string&)> SparseOf(off_t size) {
  return [size](const std::string& target) {
    Sparse(target, size);
    return std::string();
  };
}

// The immutable flag, as chattr sets it; false where the file system or we may not.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

std::function<void()> Limit(decltype(RLIMIT_NOFILE) resource, rlim_t value) {
  return [resource, value] {
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) throw std::runtime_error("setrlimit");
  };
}


// What the target must be after a run.
// PutBack: written over and put back, so the bytes, the size and the time of the last
// write are the same; the status change time is not.
enum class Left { Untouched, Removed, PutBack, CopyUntouched };

std::string Nothing(const std::string&) { return ""; }

// Standard error through a named pipe: a file would meet the cases' own file-size limits.
// The reader is open before the program starts, and holds all of one line.
class ErrorPipe {
 public:
  explicit ErrorPipe(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("opening " + path);
  }
  ~ErrorPipe() { close(fd_); }
  const std::string& path() const { return path_; }
  std::string Read() const {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

struct FaultCase {
  const char* name;
  // Turns the freshly written example into the case's target; a reason to skip, or "".
  std::function<std::string(const std::string& target)> prepare = Nothing;
  std::function<void(const std::string& target)> cleanup = nullptr;  // before the folder goes
  std::vector<std::string> runnerArgs = {};  // the fault runner with these; none: both real programs
  std::function<void()> childSetup = nullptr;
  bool asNobody = false;  // as root the permission bits do not bind: run as nobody
  int number = 0;
  bool scanShown = false;  // the progress line is complete before the stop
  Left left = Left::Untouched;
  // A call the runner fails that must stop at the same check ("open 1": the first open).
  std::string sameCheckAs = "";
  bool stopsBeforeAnyRead = false;  // told by the runner's trace of its file calls
  RunCause cause = RunCause::None;  // of the number, as the words say it
  StopWords own = {};  // the stop's own words, where the number's would not say what happened
};


void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// A case's preparation: the target replaced by a symbolic link to where.
std::function<std::string(const std::string&)> LinkInstead(std::string where) {
  return [where](const std::string& target) {
    fs::remove(target);
    fs::create_symlink(where, target);
    return std::string();
  };
}

// A case's preparation: the target given this mode and, where the case runs as nobody,
// to nobody, so that the mode alone keeps it from being read or written.
std::function<std::string(const std::string&)> OwnFileWithMode(fs::perms mode) {
  return [mode](const std::string& target) {
    fs::permissions(target, mode);
    const std::optional<AsNobody> nobody = AsNobody::Needed() ? AsNobody::Find() : std::nullopt;
    if (nobody && chown(target.c_str(), nobody->Uid(), static_cast<gid_t>(-1)) != 0) return "chown failed";
    return "";
  };
}

// Why a case that mounts or sets a flag skips: the system's reason, and that a user
// cannot do it where the user is not root.
std::string CannotHere(const std::string& what) {
  return what + ": " + std::strerror(errno) + (geteuid() != 0 ? " (only root may)" : "");
}

// The target's folder mounted again read-only on itself.
std::string OnAReadOnlyMount(const std::string& target) {
  const std::string folder = fs::path(target).parent_path();
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return CannotHere("cannot bind-mount here");
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    const std::string why = CannotHere("cannot mount read-only here");
    umount2(folder.c_str(), MNT_DETACH);
    return why;
  }
  return "";
}

const FaultCase FaultCases[] = {
    {.name = "ReadOnlyFile",
     .prepare = OwnFileWithMode(fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read),
     .asNobody = true,
     .number = 5,
     .sameCheckAs = "open 1",
     .cause = RunCause::ReadOnlyFile},
    {.name = "WriteOnlyFile",
     .prepare = OwnFileWithMode(fs::perms::owner_write),
     .asNobody = true,
     .number = 5,
     .sameCheckAs = "open 1",
     .cause = RunCause::UnreadableFile},
    {.name = "AnotherUsersFile",  // root's, with the usual mode, met by nobody
     .prepare =
         [](const std::string&) {
           return AsNobody::Needed() ? std::string() : "only root has a file that nobody may not write";
         },
     .asNobody = true,
     .number = 5,
     .sameCheckAs = "open 1",
     .cause = RunCause::OtherUsersFile},
    {.name = "ReadOnlyMedium",
     .prepare = OnAReadOnlyMount,
     .cleanup = [](const std::string& target) { umount2(fs::path(target).parent_path().c_str(), MNT_DETACH); },
     .number = 5,
     .sameCheckAs = "open 1",
     .cause = RunCause::ReadOnlyMedium},
    {.name = "ImmutableFile",
     .prepare =
         [](const std::string& target) {
           return SetImmutable(target, true) ? std::string() : CannotHere("cannot set the immutable flag here");
         },
     .cleanup = [](const std::string& target) { SetImmutable(target, false); },
     .number = 5,
     .sameCheckAs = "open 1"},
    {.name = "FolderNamedLikeTheTarget",
     .prepare =
         [](const std::string& target) {
           fs::remove(target);
           fs::create_directory(target);
           return std::string();
         },
     .number = 5,
     .sameCheckAs = "open 1",
     .cause = RunCause::Folder},
    // Found, as an entry of that name is there, but the open finds no file behind it.
    {.name = "LinkLeadingNowhere", .prepare = LinkInstead("/nonexistent"), .number = 2, .sameCheckAs = "open 1"},
    {.name = "LinkThroughAFile", .prepare = LinkInstead("/dev/null/RB.EXE"), .number = 3, .sameCheckAs = "open 1"},
    {.name = "TargetRemovedBeforeTheOpen",
     .runnerArgs = {"--remove-before-open", "1"},
     .number = 2,
     .left = Left::Removed,
     .sameCheckAs = "open 1"},
    {.name = "TargetRemovedBeforeTheScan",  // after the lock's open
     .runnerArgs = {"--remove-before-open", "2"},
     .number = 2,
     .left = Left::Removed,
     .sameCheckAs = "open 2"},
    {.name = "TargetRemovedBeforeThePatch",
     .runnerArgs = {"--remove-before-open", "3"},
     .number = 2,
     .scanShown = true,
     .left = Left::Removed,
     .sameCheckAs = "open 3"},
    {.name = "TargetSwappedBeforeTheScan",  // the lock is on a file the scan never read
     .runnerArgs = {"--swap-before-open", "2"},
     .number = 2,
     .scanShown = true,
     .left = Left::CopyUntouched,
     .own = ReplacedDuringScan},
    {.name = "TargetSwappedBeforeThePatch",  // the name now leads to a file never scanned
     .runnerArgs = {"--swap-before-open", "3"},
     .number = 2,
     .scanShown = true,
     .left = Left::CopyUntouched,
     .own = ReplacedDuringScan},
    {.name = "NoFreeDescriptor", .childSetup = Limit(RLIMIT_NOFILE, 4), .number = 4, .sameCheckAs = "open 1"},
    // 2 GiB and more: past the scan's 32-bit positions. 3 GiB is negative as a 32-bit
    // size, and 4 GiB and 412 bytes the example's own size when cut to 32 bits.
    {.name = "SizeBeyond32Bits", .prepare = SparseOf(off_t{1} << 31), .number = 215, .stopsBeforeAnyRead = true},
    {.name = "SizeOf3GiB", .prepare = SparseOf(off_t{3} << 30), .number = 215, .stopsBeforeAnyRead = true},
    {.name = "SizeOver4GiB",
     .prepare = SparseOf((off_t{1} << 32) + static_cast<off_t>(RepeatedPattern(4).size())),
     .number = 215,
     .stopsBeforeAnyRead = true},
    // The example's first match is at 0: records at +1B, +55, +64, +FF, then +299 and
    // +29B past its 412 bytes.
    {.name = "FileSizeLimitBetweenRecords", .childSetup = Limit(RLIMIT_FSIZE, 0x64), .number = 101, .scanShown = true, .left = Left::PutBack},
    {.name = "FileSizeLimitInsideARecord", .childSetup = Limit(RLIMIT_FSIZE, 0x100), .number = 101, .scanShown = true, .left = Left::PutBack},
    {.name = "FileSizeLimitAtTheEnd",
     .childSetup = Limit(RLIMIT_FSIZE, RepeatedPattern(4).size()),
     .number = 101,
     .scanShown = true, .left = Left::PutBack},
    {.name = "FileSizeLimitAfterALengtheningWrite",  // +299 lengthens the file, +29B may not
     .childSetup = Limit(RLIMIT_FSIZE, 0x29A),
     .number = 101,
     .scanShown = true, .left = Left::PutBack},
    {.name = "ReadFault", .runnerArgs = {"--kind", "read", "--fail", "1", "--error", "EIO"}, .number = 161},
    {.name = "WriteFault",
     .runnerArgs = {"--kind", "write", "--fail", "1", "--error", "EIO"},
     .number = 160,
     .scanShown = true, .left = Left::PutBack},
    {.name = "FlushFault", .runnerArgs = {"--kind", "flush", "--fail", "1", "--error", "EIO"}, .number = 160, .scanShown = true, .left = Left::PutBack},
    {.name = "FlushFindsTheDiskFull",
     .runnerArgs = {"--kind", "flush", "--fail", "1", "--error", "ENOSPC"},
     .number = 101,
     .scanShown = true, .left = Left::PutBack},
};

// The " at SSSS:OOOO." of the failure line the runner gives when the call `kind n` fails
// with EIO in a run on the example.
std::string CheckOfFailing(const std::string& call) {
  std::istringstream words(call);
  std::string kind, n;
  words >> kind >> n;
  TempDir folder;
  TempDir side;
  WriteFile(folder.File("RB.EXE"), RepeatedPattern(4));
  PtyOptions options;
  options.args = {"--kind", kind, "--fail", n, "--error", "EIO"};
  options.stdoutFile = side.File("stdout");
  const InstallerRun run = RunInstaller(Runner, folder.path(), "y", options);
  const std::string out = ReadText(options.stdoutFile);
  EXPECT_NE(run.status, 0) << call << " did not fail";
  return out.substr(std::min(out.find(" at "), out.size()));
}

// The kinds of file call the runner makes, in order, on the example as the case prepares
// it, up to the case's stop.
std::vector<std::string> CallsUpToTheStop(const FaultCase& c) {
  TempDir folder;
  TempDir side;
  const std::string target = folder.File("RB.EXE");
  WriteFile(target, RepeatedPattern(4));
  c.prepare(target);
  PtyOptions options;
  options.args = {"--trace", side.File("trace")};
  options.stdoutFile = side.File("stdout");
  const InstallerRun run = RunInstaller(Runner, folder.path(), "y", options);
  EXPECT_EQ(run.status, c.number) << "the runner did not stop as the programs do";
  std::vector<std::string> kinds;
  std::istringstream lines(ReadText(side.File("trace")));
  for (std::string kind, detail; lines >> kind >> detail;) kinds.push_back(kind);
  return kinds;
}

class RealFault : public testing::TestWithParam<FaultCase> {};

TEST_P(RealFault, StopsWithItsNumberAndLeavesTheTargetAsExpected) {
  const FaultCase& c = GetParam();
  const bool viaRunner = !c.runnerArgs.empty();
  for (const int variant : viaRunner ? std::vector<int>{1} : std::vector<int>{1, 2}) {
    SCOPED_TRACE(std::string(c.name) + " on variant " + std::to_string(variant));
    TempDir folder;
    TempDir side;
    const std::string target = folder.File("RB.EXE");
    const std::vector<std::uint8_t> original = RepeatedPattern(4);
    WriteFile(target, original);
    if (const std::string skip = c.prepare(target); !skip.empty()) GTEST_SKIP() << skip;
    struct Cleanup {
      const FaultCase& c;
      std::string target;
      ~Cleanup() {
        if (c.cleanup) c.cleanup(target);
      }
    } cleanup{c, target};
    const FileSnapshot before = SnapshotOf(target);

    PtyOptions options;
    options.program = viaRunner ? Runner : Programs[variant - 1];
    options.args = c.runnerArgs;
    options.workdir = folder.path();
    options.stdoutFile = side.File("stdout");
    const ErrorPipe errors(side.File("stderr"));
    options.stderrFile = errors.path();
    options.childSetup = c.childSetup;
    std::optional<AsNobody> nobody;
    if (c.asNobody && AsNobody::Needed()) {
      nobody = AsNobody::Find();
      if (!nobody) GTEST_SKIP() << "no user nobody";
      fs::permissions(folder.path(), fs::perms(0755));
      options.program = nobody->Copy(options.program);
      options.childSetup = nobody->Drop();
    }

    PtySession session(options);
    ASSERT_TRUE(WaitForPrompt(session)) << session.ScreenText();
    session.Type("y");
    ASSERT_TRUE(session.WaitUntil([&] { return session.Exited(); }, 20s)) << session.ScreenText();
    const int status = session.WaitExit();

    EXPECT_EQ(status, c.number) << session.ScreenText();
    const std::string out = ReadText(options.stdoutFile);
    EXPECT_TRUE(IsFailureLine(out, c.number)) << "standard output: " << out;
    const std::string report = !c.own.Meaning.empty() ? StopReport(variant, c.number, c.own)
                               : c.left == Left::PutBack ? StopReport(variant, c.number, AsItWas)
                                                         : StopReport(variant, c.number, c.cause);
    EXPECT_EQ(errors.Read(), report);
    if (!c.sameCheckAs.empty()) {
      EXPECT_EQ(out.substr(std::min(out.find(" at "), out.size())), CheckOfFailing(c.sameCheckAs))
          << "not stopped where a failing " << c.sameCheckAs << " stops";
    }
    std::vector<std::string> shown;
    if (c.scanShown) shown.push_back(ProgressLine(original));
    EXPECT_EQ(Trimmed(session.Screen()), AfterConsent(variant, shown));
    EXPECT_TRUE(session.ModeRestored());
    if (c.stopsBeforeAnyRead) {
      // Before the progress line, as the screen shows, and before the scan's first read.
      const std::vector<std::string> calls = CallsUpToTheStop(c);
      EXPECT_NE(std::find(calls.begin(), calls.end(), "fstat"), calls.end()) << "the size was never asked";
      EXPECT_EQ(std::find(calls.begin(), calls.end(), "read"), calls.end()) << "the scan read before the stop";
    }

    const FileSnapshot after = SnapshotOf(target);
    switch (c.left) {
      case Left::Untouched:
        EXPECT_EQ(after, before);
        break;
      case Left::Removed:
        EXPECT_FALSE(after.exists);
        break;
      case Left::CopyUntouched:
        EXPECT_EQ(after.bytes, original);
        break;
      case Left::PutBack:
        EXPECT_EQ(after.bytes, original);
        EXPECT_EQ(after.size, before.size);
        EXPECT_EQ(after.mtimeNs, before.mtimeNs) << "the date was not put back";
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, RealFault, testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under an address-space limit the loader gives up below some size, the run goes through
// well above it, and just above it the first allocations fail: that must be a failure stop
// with 203, never an abort. Each run's status, with its checks made.
int RunUnderAddressLimit(rlim_t bytes) {
  TempDir folder;
  TempDir side;
  WriteFile(folder.File("RB.EXE"), RepeatedPattern(4));
  PtyOptions options = Options(Programs[0], folder.path());
  options.stdoutFile = side.File("stdout");
  options.childSetup = [bytes] {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  };
  PtySession session(options);
  if (session.WaitUntil([&] { return session.Exited() || session.Row(16).starts_with(PromptText); }) &&
      !session.Exited())
    session.Type("y");
  const int status = session.WaitExit();
  const std::string label = std::to_string(bytes) + " bytes: status " + std::to_string(status);
  EXPECT_TRUE(status == 0 || status == 127 || status == 203) << label << "\n" << session.ScreenText();
  EXPECT_EQ(session.ScreenText().find("terminate called"), std::string::npos) << label;
  if (status == 203) {
    EXPECT_TRUE(IsFailureLine(ReadText(options.stdoutFile), 203)) << label;
    EXPECT_TRUE(session.ModeRestored()) << label;
    EXPECT_EQ(ReadFile(folder.File("RB.EXE")), RepeatedPattern(4)) << label;
  }
  return status;
}

TEST(Faults, NoMemoryIsAHeapOverflow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under such a limit";
#endif
  constexpr rlim_t Page = 4096;
  rlim_t loaderFails = 1024 * Page, runs = 8192 * Page;
  ASSERT_EQ(RunUnderAddressLimit(loaderFails), 127);
  ASSERT_NE(RunUnderAddressLimit(runs), 127);
  while (runs - loaderFails > Page) {
    const rlim_t middle = (loaderFails + runs) / 2 / Page * Page;
    (RunUnderAddressLimit(middle) == 127 ? loaderFails : runs) = middle;
  }
  EXPECT_EQ(RunUnderAddressLimit(runs), 203) << "at " << runs << " bytes, the least the loader takes";
}

// The patch's page of the target is a hole and the file system has no page left for it.
TEST(Faults, FullFileSystemLeavesTheTargetAsItWas) {
  TempDir outer;
  const std::string folder = outer.File("mounted");
  fs::create_directory(folder);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << CannotHere("cannot mount a small tmpfs here");
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{folder};
  const std::string target = folder + "/RB.EXE";
  // The first match ends its page; the table's span lies wholly in the next, unwritten.
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const unsigned char signature[] = {0xBA, 0x01, 0x02};
  for (const off_t at : {off_t{4093}, off_t{12288}, off_t{12300}, off_t{12400}})
    ASSERT_EQ(pwrite(fd, signature, sizeof signature, at), 3);
  ASSERT_EQ(ftruncate(fd, 16384), 0);
  close(fd);
  {
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()).flush(); ++i) {
    }
  }
  const std::vector<std::uint8_t> original = ReadFile(target);
  for (const int variant : {1, 2}) {
    TempDir side;
    PtyOptions options = Options(Programs[variant - 1], folder);
    options.stdoutFile = side.File("stdout");
    PtySession session(options);
    ASSERT_TRUE(WaitForPrompt(session));
    session.Type("y");
    EXPECT_EQ(session.WaitExit(), 101) << session.ScreenText();
    EXPECT_TRUE(IsFailureLine(ReadText(options.stdoutFile), 101));
    EXPECT_TRUE(session.ModeRestored());
    EXPECT_EQ(ReadFile(target), original) << "variant " << variant;
  }
}

// A target just under 2 GiB whose first match lies so near its end that the table would
// end past 2^31 - 1: refused before anything is written, in words that say so, and the
// check stops on it the same way. Sparse, so it costs no disk.
TEST(Faults, TableEndingPast2GiBIsRefusedBeforeAnyWrite) {
  TempDir folder;
  TempDir side;
  const std::string path = folder.File("RB.EXE");
  const off_t size = off_t{0x7FFFFFFF} - 0x100;
  Sparse(path, size);
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const off_t at : {size - 0x100, size - 0xC0, size - 0x80, size - 0x40})
      ASSERT_EQ(pwrite(fd, "\xBA\x01\x02", 3, at), 3);
    close(fd);
  }
  const auto tail = [&] {
    std::vector<std::uint8_t> bytes(0x1000);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), size - 0x1000), 0x1000);
    close(fd);
    return bytes;
  };
  const std::vector<std::uint8_t> before = tail();
  const auto written = fs::last_write_time(path);

  PtyOptions options = Options(Programs[0], folder.path());
  options.stdoutFile = side.File("stdout");
  options.stderrFile = side.File("stderr");
  PtySession session(options);
  ASSERT_TRUE(WaitForPrompt(session)) << session.ScreenText();
  session.Type("y");
  EXPECT_EQ(session.WaitExit(60s), 215) << session.ScreenText();
  EXPECT_TRUE(IsFailureLine(ReadText(options.stdoutFile), 215));
  EXPECT_EQ(ReadText(options.stderrFile),
            StopReport(1, 215, PastTwoGiB));
  EXPECT_EQ(session.Row(8), std::string(ProgressText) + std::string(39, '.'));
  EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(size));
  EXPECT_EQ(tail(), before);
  EXPECT_EQ(fs::last_write_time(path), written);

  // The check stops as the patch does, in the same words.
  PtyOptions check = Options(Programs[1], folder.path());
  check.args = {"--check"};
  check.stdoutFile = side.File("check");
  check.stderrFile = side.File("check-stderr");
  PtySession checking(check);
  EXPECT_EQ(checking.WaitExit(60s), 215);
  EXPECT_TRUE(IsFailureLine(ReadText(check.stdoutFile), 215)) << ReadText(check.stdoutFile);
  EXPECT_EQ(ReadText(check.stderrFile), StopReport(2, 215, PastTwoGiB));
  EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(size));
}

}  // namespace
}  // namespace kelvano::test
