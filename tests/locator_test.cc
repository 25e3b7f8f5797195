// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The signature scan against the plain model: the pass core over bytes cut into views,
// and the whole locator over real files, down to which dot comes before which block read.
#include "patcher/locator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "buffile/buffered_file.h"
#include "services/console.h"
#include "services/posix/syscalls.h"
#include "services/runtime.h"
#include "support/patched_target.h"
#include "support/pty_session.h"
#include "support/scan_model.h"
#include "support/targets.h"

namespace kelvano {
namespace test {

// What a failed comparison shows.
void PrintTo(const ScanResult& r, std::ostream* out) {
  *out << r.count << " of " << r.totalMatches << " matches, first at " << (r.offsets.empty() ? -1 : r.offsets[0])
       << ", " << r.passes << " passes, " << r.dots << " dots, first after byte "
       << (r.dotTimeline.empty() ? -1 : r.dotTimeline[0].offset) << ", end " << r.endPos << " last byte "
       << int{r.lastByte};
}

}  // namespace test

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t BA = 0xBA;
const std::string Header = "  Locating Stick Routines.";

enum class Filler { Zeros, Random, SignatureRich };
constexpr Filler Fillers[] = {Filler::Zeros, Filler::Random, Filler::SignatureRich};

Bytes Fill(Filler kind, std::size_t size, std::uint32_t seed) {
  switch (kind) {
    case Filler::Zeros: return Bytes(size, 0x00);
    case Filler::Random: return test::RandomBytes(size, seed);
    case Filler::SignatureRich: return test::SignatureRichBytes(size, seed);
  }
  return {};
}

std::string NameOf(Filler kind) {
  switch (kind) {
    case Filler::Zeros: return "zeros";
    case Filler::Random: return "random";
    case Filler::SignatureRich: return "rich";
  }
  return {};
}

void Put(Bytes& bytes, std::size_t at, const Bytes& pattern) {
  for (std::size_t i = 0; i < pattern.size() && at + i < bytes.size(); ++i) bytes[at + i] = pattern[i];
}

// Cuttings of the bytes into views: the reader's blocks, single bytes, and uneven ones
// that put view edges everywhere.
const std::vector<std::vector<std::size_t>> Cuttings = {{BufBlockSize}, {1}, {1, 2, 3, 5, 8, 13}, {63, 2047, 700}};

void ExpectCoreAsModel(const std::string& name, const Bytes& bytes) {
  const test::ScanResult model = test::ModelScan(bytes);
  for (const std::vector<std::size_t>& views : Cuttings) {
    EXPECT_EQ(test::CoreScan(bytes, views), model) << name << ", views from " << views[0];
  }
}

// One block read as the scan asked for it, and how many dots were out at that moment.
struct ReadEvent {
  off_t offset;
  std::size_t count;
  long dotsBefore;
  friend bool operator==(const ReadEvent&, const ReadEvent&) = default;
};

std::vector<ReadEvent> Reads;

// The console writes fd 1 itself (CaptureStdout has it on a file), so its offset counts
// what has been shown so far.
long DotsShown() {
  const off_t shown = lseek(STDOUT_FILENO, 0, SEEK_CUR);
  return std::max<long>(0, static_cast<long>(shown) - static_cast<long>(Header.size()));
}

ssize_t RecordingRead(int fd, void* buffer, size_t count) {
  Reads.push_back({lseek(fd, 0, SEEK_CUR), count, DotsShown()});
  return ::read(fd, buffer, count);
}

struct Observed {
  bool recognised;
  std::vector<std::int32_t> offsets;
  std::string line;
  std::vector<ReadEvent> reads;
};

Observed RunLocator(const std::string& path) {
  Reads.clear();
  PendingError = 0;
  posix::Calls.Read = RecordingRead;
  testing::internal::CaptureStdout();
  const bool recognised = LocateStickRoutines(path);
  std::string line = testing::internal::GetCapturedStdout();
  posix::Calls = posix::RealFileCalls;
  return {recognised, {StickOffsets, StickOffsets + StickCount}, line, Reads};
}

// A block is read when the last byte of the one before is taken, so a dot goes out before
// that read exactly when its pass began at an earlier byte.
std::vector<ReadEvent> ExpectedReads(const Bytes& bytes, const test::ScanResult& model) {
  std::vector<ReadEvent> reads;
  for (std::size_t at = 0; at < bytes.size(); at += BufBlockSize) {
    const auto dots = std::count_if(model.dotTimeline.begin(), model.dotTimeline.end(), [&](const test::DotEvent& d) {
      return d.offset + 1 < static_cast<std::int64_t>(at);
    });
    reads.push_back({static_cast<off_t>(at), static_cast<std::size_t>(BufBlockSize), static_cast<long>(dots)});
  }
  return reads;
}

void ExpectLocatorAsModel(const std::string& name, const Bytes& bytes, const std::string& path) {
  test::WriteFile(path, bytes);
  // A scan that takes no byte leaves the byte of the one before.
  constexpr std::uint8_t Earlier = 0x5A;
  ScanByte = Earlier;
  const Observed real = RunLocator(path);
  const test::ScanResult model = test::ModelScan(bytes);
  EXPECT_EQ(real.recognised, model.recognised) << name;
  EXPECT_EQ(real.offsets, model.offsets) << name;
  EXPECT_EQ(real.line, Header + std::string(static_cast<std::size_t>(model.dots), '.') + "\r\n") << name;
  EXPECT_EQ(real.reads, ExpectedReads(bytes, model)) << name;
  EXPECT_EQ(ScanPos, model.endPos) << name;
  EXPECT_EQ(ScanByte, model.endPos == 0 ? Earlier : model.lastByte) << name;
}

// Both the core and the whole locator.
void ExpectAsModel(const std::string& name, const Bytes& bytes, const std::string& path) {
  ExpectCoreAsModel(name, bytes);
  ExpectLocatorAsModel(name, bytes, path);
}

class Scan : public testing::Test {
 protected:
  std::string Path() const { return folder_.File("RB.EXE"); }
  test::TempDir folder_;
};

TEST_F(Scan, AgreesWithTheModelOnTrickyFiles) {
  for (const test::NamedCase& c : test::TrickyCases()) ExpectAsModel(c.name, c.bytes, Path());
}

TEST_F(Scan, AgreesWithTheModelOnGeneratedFiles) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const std::size_t size = (seed * 977u) % 9000u;
    for (const Filler kind : Fillers) {
      ExpectAsModel(NameOf(kind) + " " + std::to_string(seed), Fill(kind, size, seed), Path());
    }
  }
  // Runs of every filler one after another, so that every way from one to the next comes up.
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 gen(seed);
    Bytes bytes;
    const std::size_t size = 100 + gen() % 30000;
    while (bytes.size() < size) {
      const Bytes part = Fill(Fillers[gen() % std::size(Fillers)], 1 + gen() % 700, gen());
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    bytes.resize(size);
    ExpectAsModel("mixed " + std::to_string(seed), bytes, Path());
  }
}

// Attempts on, before and across the edges of the views: a BAh as the last byte of one,
// BA 01 split either way, a match on the last bytes, and files that end in an attempt.
TEST_F(Scan, AttemptsAtViewEdgesAndAtTheEnd) {
  const std::vector<std::pair<std::string, Bytes>> patterns = {
      {"ba", {BA}},
      {"ba_01_02", {BA, 0x01, 0x02}},
      {"ba_01_x", {BA, 0x01, 0x07}},
      {"ba_ba_01_02", {BA, BA, 0x01, 0x02}},
  };
  std::uint32_t seed = 1;
  for (const Filler kind : Fillers) {
    for (const auto& [name, pattern] : patterns) {
      for (const std::size_t at : {0u, 2044u, 2045u, 2046u, 2047u, 2048u, 4094u, 4095u, 6141u, 6142u, 6143u}) {
        Bytes bytes = Fill(kind, 6144, seed++);
        if (at > 0) bytes[at - 1] = 0x00;  // the pattern, not the filler, starts the pass
        Put(bytes, at, pattern);
        ExpectAsModel(NameOf(kind) + " " + name + " at " + std::to_string(at), bytes, Path());
      }
    }
  }
}

// In a file of single-byte passes the k-th dot comes with the byte at k*(DotStep+1)-1, so
// the size picks where the dots fall; each pattern then sits on, just before or just
// after every dot: an attempt across a dot, a match that ends right before one, a dot on
// the last byte of a view.
TEST_F(Scan, DotsOnAndAroundAttempts) {
  const Bytes patterns[] = {{BA, 0x01, 0x02}, {BA, 0x07}, {BA, 0x01, 0x07}, {BA, BA}};
  for (const std::size_t dotStep : {0u, 1u, 2u, 100u, 2046u, 2047u, 2048u, 4095u}) {
    const std::size_t size = std::max<std::size_t>(40 * dotStep + 17, 3);
    for (int shift = -3; shift <= 1; ++shift) {
      for (const Bytes& pattern : patterns) {
        Bytes bytes(size, 0x00);
        for (std::size_t k = 1; k * (dotStep + 1) <= size; ++k) {
          const auto at = static_cast<std::ptrdiff_t>(k * (dotStep + 1)) - 1 + shift;
          if (at >= 0) Put(bytes, static_cast<std::size_t>(at), pattern);
        }
        ExpectAsModel("dot step " + std::to_string(dotStep) + " shift " + std::to_string(shift) + " pattern " +
                          std::to_string(pattern.size()),
                      bytes, Path());
      }
    }
  }
}

// Dots many blocks apart, so that runs without BAh reach across views.
TEST_F(Scan, LargeFiles) {
  std::uint32_t seed = 300;
  for (const std::size_t size : {81920u, 300001u}) {
    for (const Filler kind : Fillers) {
      Bytes bytes = Fill(kind, size, seed++);
      const std::int32_t offsets[] = {5000, static_cast<std::int32_t>(size / 2), static_cast<std::int32_t>(size - 3)};
      test::PlantSignatures(bytes, offsets);
      ExpectAsModel(NameOf(kind) + " size " + std::to_string(size), bytes, Path());
    }
  }
}

// KELVANO2's 02h after a BA 01 of the game's at +297 makes a fifth match, the table's own,
// which is not counted wherever the blocks cut the bytes kept from the first match on.
TEST_F(Scan, LeavesOutAMatchThatATableMade) {
  const std::int32_t edge = BufBlockSize;
  for (const std::int32_t anchor : {0, edge - 0x297 - 2, edge - 0x297, edge - 0x2A8, edge - 3, edge - 1, 3 * edge - 0x100}) {
    Bytes port = test::RecognisedTarget(4 * BufBlockSize, {anchor, anchor + 0x300, anchor + 0x380, anchor + 0x400});
    Put(port, static_cast<std::size_t>(anchor) + 0x297, {BA, 0x01, 0x03});
    const Bytes patched = test::Patched(port, 2);
    const std::string name = "anchor at " + std::to_string(anchor);
    EXPECT_EQ(test::ModelScan(patched).count, 4) << name;
    ExpectAsModel(name, patched, Path());
  }
}

TEST_F(Scan, FindsTheFourRoutinesOfTheExample) {
  test::WriteFile(Path(), test::RepeatedPattern(4));
  const Observed scan = RunLocator(Path());
  EXPECT_TRUE(scan.recognised);
  EXPECT_EQ(scan.offsets, (std::vector<std::int32_t>{0, 103, 206, 309}));
  EXPECT_EQ(AnchorOffset(), 0);
  EXPECT_EQ(scan.line, Header + std::string(36, '.') + "\r\n");
}

TEST_F(Scan, KeepsToItsTableWithTooManyMatches) {
  test::WriteFile(Path(), test::RepeatedPattern(150));
  const Observed scan = RunLocator(Path());
  EXPECT_FALSE(scan.recognised);
  EXPECT_EQ(StickCount, StickTableSize);
  EXPECT_EQ(scan.offsets.back(), 100 * 103);
  EXPECT_EQ(StickOffsets[StickTableSize - 1], 100 * 103);
}

// A break pending during a block read stops the scan at the next dot: the reads that
// come after it are the ones before that dot.
TEST_F(Scan, BreakStopsAtTheNextDot) {
  struct Case {
    Filler kind;
    std::size_t size;
    int breakAtRead;
  } cases[] = {{Filler::Zeros, 81840, 1},
               {Filler::Zeros, 81880, 3},
               {Filler::Random, 200000, 5},
               {Filler::SignatureRich, 120000, 2},
               {Filler::SignatureRich, 81901, 30}};
  for (const Case& c : cases) {
    const Bytes bytes = Fill(c.kind, c.size, 7);
    test::WriteFile(Path(), bytes);
    const test::ScanResult model = test::ModelScan(bytes);
    const std::int64_t breakByte = static_cast<std::int64_t>(c.breakAtRead) * BufBlockSize - 1;
    const auto next = std::find_if(model.dotTimeline.begin(), model.dotTimeline.end(),
                                   [&](const test::DotEvent& d) { return d.offset >= breakByte; });
    ASSERT_NE(next, model.dotTimeline.end());
    long readsAfter = 0;
    for (std::int64_t at = breakByte + BufBlockSize; at <= next->offset; at += BufBlockSize) ++readsAfter;
    const long dotsOut = next - model.dotTimeline.begin() + 1;

    int counter[2], output[2];
    ASSERT_EQ(pipe(counter), 0);
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    if (child == 0) {
      static int readsSeen, breakAt, tell;
      readsSeen = 0;
      breakAt = c.breakAtRead;
      tell = counter[1];
      posix::Calls.Read = [](int fd, void* buffer, size_t count) -> ssize_t {
        if (readsSeen > breakAt) (void)!write(tell, "r", 1);
        if (readsSeen++ == breakAt) BreakPending = 1;
        return ::read(fd, buffer, count);
      };
      dup2(output[1], STDOUT_FILENO);
      LocateStickRoutines(Path());
      _exit(0);
    }
    close(counter[1]);
    close(output[1]);
    std::string told, shown;
    char chunk[4096];
    for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) > 0;) shown.append(chunk, static_cast<size_t>(got));
    for (ssize_t got; (got = read(counter[0], chunk, sizeof chunk)) > 0;) told.append(chunk, static_cast<size_t>(got));
    close(counter[0]);
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), BreakExitStatus) << c.size;
    EXPECT_EQ(static_cast<long>(told.size()), readsAfter) << c.size;
    EXPECT_EQ(shown, Header + std::string(static_cast<std::size_t>(dotsOut), '.') + "^C\r\n") << c.size;
  }
}

// A scan in a child of its own; its peak resident memory in KiB and what it found.
struct ChildScan {
  long peakKiB;
  int found;
};
ChildScan ScanInChild(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    LocateStickRoutines(path);
    _exit(StickCount);
  }
  int status = 0;
  struct rusage usage {};
  EXPECT_EQ(wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status));
  return {usage.ru_maxrss, WEXITSTATUS(status)};
}

// Sparse files with four planted signatures: the scan reads them whole either way.
std::string SparseTarget(const test::TempDir& folder, const std::string& name, off_t size) {
  const std::string path = folder.File(name);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, size), 0);
  for (const off_t at : {off_t{0}, size / 3, size / 2, size - 3}) {
    EXPECT_EQ(pwrite(fd, test::kSignature, 3, at), 3);
  }
  close(fd);
  return path;
}

TEST(ScanRun, PeakMemoryDoesNotGrowWithTheFile) {
  test::TempDir folder;
  const ChildScan small = ScanInChild(SparseTarget(folder, "SMALL.EXE", off_t{1} << 20));
  const ChildScan large = ScanInChild(SparseTarget(folder, "LARGE.EXE", off_t{256} << 20));
  EXPECT_EQ(small.found, 4);
  EXPECT_EQ(large.found, 4);
  EXPECT_LT(std::abs(large.peakKiB - small.peakKiB), 1024) << small.peakKiB << " KiB vs " << large.peakKiB << " KiB";
}

// At the 32-bit size limit the 2nd byte of an attempt on the last byte is counted past
// it, and the scan position overflows: 215. Without such an attempt the scan just ends.
TEST(ScanRunDeathTest, ScanPositionAtTheSizeLimit) {
  test::TempDir folder;
  const std::string path = folder.File("RB.EXE");
  const off_t size = 0x7FFFFFFF;
  for (const auto& [last, status] : {std::pair<std::uint8_t, int>{BA, 215}, {0x00, 0}}) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    ASSERT_EQ(pwrite(fd, &last, 1, size - 1), 1);
    close(fd);
    EXPECT_EXIT(
        {
          const int null = open("/dev/null", O_WRONLY);
          dup2(null, STDOUT_FILENO);
          LocateStickRoutines(path);
          std::_Exit(ScanPos == size ? 0 : 1);
        },
        testing::ExitedWithCode(status), "")
        << "last byte " << int{last};
  }
}

}  // namespace
}  // namespace kelvano
