// The scan's fast paths against the plain model: block edges, dots inside bulk runs and
// their timing against the block reads, both instruction sets, and whole-run limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "buffile/buffered_file.h"
#include "patcher/locator.h"
#include "services/console.h"
#include "services/posix/syscalls.h"
#include "services/runtime.h"
#include "support/pty_session.h"
#include "support/scan_model.h"
#include "support/targets.h"

namespace kelvano {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t BA = 0xBA;
const std::string Header = "  Locating Stick Routines.";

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
  int count;
  std::string line;
  std::int32_t scanPos;
  std::uint8_t scanByte;
  std::vector<ReadEvent> reads;
};

Observed Scan(const std::string& path) {
  Reads.clear();
  posix::Calls.Read = RecordingRead;
  testing::internal::CaptureStdout();
  const bool recognised = LocateStickRoutines(path);
  std::string line = testing::internal::GetCapturedStdout();
  posix::Calls = posix::RealFileCalls;
  return {recognised, {StickOffsets, StickOffsets + StickCount}, StickCount, line, ScanPos, ScanByte, Reads};
}

// Where the model's walk stops: the 2nd and 3rd bytes of an attempt are taken past the end.
struct End {
  std::int32_t scanPos;
  std::uint8_t scanByte;
};
End EndOfWalk(const Bytes& bytes) {
  std::size_t pos = 0;
  std::uint8_t last = 0;
  const auto take = [&] { return last = pos < bytes.size() ? bytes[pos++] : (++pos, 0); };
  while (pos < bytes.size()) {
    if (take() != test::kSignature[0] || take() != test::kSignature[1]) continue;
    take();
  }
  return {static_cast<std::int32_t>(pos), last};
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

void ExpectAsModel(const std::string& name, const Bytes& bytes, const std::string& path) {
  test::WriteFile(path, bytes);
  const Observed real = Scan(path);
  const test::ScanResult model = test::ModelScan(bytes);
  const End end = EndOfWalk(bytes);
  EXPECT_EQ(real.recognised, model.recognised) << name;
  EXPECT_EQ(real.offsets, model.offsets) << name;
  EXPECT_EQ(real.count, model.count) << name;
  EXPECT_EQ(real.line, Header + std::string(static_cast<std::size_t>(model.dots), '.') + "\r\n") << name;
  EXPECT_EQ(real.scanPos, end.scanPos) << name;
  EXPECT_EQ(real.scanByte, end.scanByte) << name;
  EXPECT_EQ(real.reads, ExpectedReads(bytes, model)) << name;
}

Bytes Filler(std::size_t size, std::uint32_t seed, int kind) {
  switch (kind) {
    case 0: return Bytes(size, 0x00);
    case 1: return test::RandomBytes(size, seed);
    default: return test::SignatureRichBytes(size, seed);
  }
}
const char* const FillerNames[] = {"zeros", "random", "rich"};

void Put(Bytes& bytes, std::size_t at, const Bytes& pattern) {
  for (std::size_t i = 0; i < pattern.size() && at + i < bytes.size(); ++i) bytes[at + i] = pattern[i];
}

// Each case runs with the wide instructions and with the portable ones.
class FastPath : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    PendingError = 0;

  }

  std::string Path() const { return folder_.File("RB.EXE"); }
  test::TempDir folder_;
};

INSTANTIATE_TEST_SUITE_P(Scans, FastPath, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "Portable"; });

TEST_P(FastPath, AttemptsAtBlockAndStretchEdges) {
  const std::vector<std::pair<std::string, Bytes>> patterns = {
      {"ba", {BA}},
      {"ba_01_02", {BA, 0x01, 0x02}},
      {"ba_01_x", {BA, 0x01, 0x07}},
      {"ba_ba_01_02", {BA, BA, 0x01, 0x02}},
      {"ba_01_ba_01_02", {BA, 0x01, BA, 0x01, 0x02}},
      {"ba_01_ba_ba_01_02", {BA, 0x01, BA, BA, 0x01, 0x02}},
  };
  // Block ends, the 64-byte stretches inside a block, and the last bytes of a file.
  const std::size_t places[] = {0, 61, 62, 63, 64, 126, 127, 255, 256, 1981, 1982, 1983, 1984, 2044, 2045, 2046, 2047,
                                2048, 4094, 4095, 6142, 8189, 8190, 8191};
  std::uint32_t seed = 1;
  for (int kind = 0; kind < 3; ++kind) {
    for (const auto& [name, pattern] : patterns) {
      for (const std::size_t at : places) {
        Bytes bytes = Filler(8192, seed++, kind);
        if (at > 0) bytes[at - 1] = 0x00;  // the pattern, not the filler, starts the pass
        Put(bytes, at, pattern);
        ExpectAsModel(std::string(FillerNames[kind]) + " " + name + " at " + std::to_string(at), bytes, Path());
      }
    }
  }
}

TEST_P(FastPath, FilesEndingInAnOpenAttempt) {
  const Bytes endings[] = {{BA}, {BA, 0x01}, {BA, BA}, {BA, 0x01, BA}, {0x01, BA}, {BA, BA, BA}};
  std::uint32_t seed = 100;
  for (const std::size_t size : {3u, 63u, 64u, 65u, 66u, 67u, 130u, 2047u, 2048u, 2049u, 2050u, 4096u, 6143u}) {
    for (const Bytes& ending : endings) {
      for (int kind = 0; kind < 3; ++kind) {
        Bytes bytes = Filler(size, seed++, kind);
        Put(bytes, size - ending.size(), ending);
        ExpectAsModel(std::string(FillerNames[kind]) + " size " + std::to_string(size) + " ending " +
                          std::to_string(ending.size()),
                      bytes, Path());
      }
    }
  }
}

// Chains of BAh linked by single 01h bytes decide where attempts start over long
// distances, so they run across stretches, groups of stretches and blocks.
TEST_P(FastPath, LongChainsAcrossStretches) {
  std::uint32_t seed = 200;
  for (const std::size_t length : {63u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 300u, 700u}) {
    for (const std::size_t start : {0u, 1u, 60u, 1900u, 2040u}) {
      for (int linked = 0; linked < 3; ++linked) {
        for (const bool closed : {false, true}) {
          Bytes bytes = Filler(6000, seed++, 1);
          if (start > 0) bytes[start - 1] = 0x00;
          std::mt19937 gen(seed);
          for (std::size_t i = 0; i < length; ++i) {
            // linked 0: BAh only; 1: BA 01 BA 01...; 2: links at random.
            const bool link = linked == 1 ? i % 2 == 1 : linked == 2 && i % 2 == 1 && gen() % 2 == 0;
            bytes[start + i] = link ? 0x01 : BA;
          }
          if (bytes[start + length - 1] == 0x01) bytes[start + length - 1] = BA;
          // One more BA 01 02 right after, or not: the chain's parity says whether it counts.
          if (closed) Put(bytes, start + length, {0x01, 0x02});
          ExpectAsModel("chain " + std::to_string(length) + " at " + std::to_string(start) + " linked " +
                            std::to_string(linked) + (closed ? " closed" : ""),
                        bytes, Path());
        }
      }
    }
  }
}

// In a file of single-byte passes the k-th dot comes with the byte at k*(DotStep+1)-1, so
// the size picks where the dots fall; patterns then sit on, just before and just after
// each of them, and the dots land inside runs that the scan takes in bulk.
TEST_P(FastPath, DotsOnAndAroundAttempts) {
  const Bytes patterns[] = {{BA, 0x01, 0x02}, {BA, 0x07}, {BA, 0x01, 0x07}, {BA, BA}, {0x07}};
  for (const std::size_t dotStep : {0u, 1u, 2u, 62u, 63u, 64u, 100u, 2045u, 2046u, 2047u, 2048u, 2049u, 4095u}) {
    const std::size_t size = std::max<std::size_t>(40 * dotStep + 17, 3);
    for (int shift = -2; shift <= 1; ++shift) {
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

// Large enough for a DotStep beyond a block, so whole blocks pass between dots.
TEST_P(FastPath, LargeFiles) {
  std::uint32_t seed = 300;
  for (const std::size_t size : {81920u, 81961u, 200000u, 300001u}) {
    for (int kind = 0; kind < 3; ++kind) {
      Bytes bytes = Filler(size, seed++, kind);
      const auto at = [size](std::size_t from_end) { return static_cast<std::int32_t>(size - from_end); };
      const std::int32_t offsets[] = {5000, static_cast<std::int32_t>(size / 2), at(1000), at(3)};
      test::PlantSignatures(bytes, offsets);
      ExpectAsModel(std::string(FillerNames[kind]) + " size " + std::to_string(size), bytes, Path());
    }
  }
}

// Blocks of one kind each, for the whole-block path: 0 zeros, 1 random, 2 dense in BAh
// and 01h but without a signature, 3 all BAh (a chain through every lane), 4 BA 01 over and
// over (links everywhere), 5 dense with signatures.
Bytes BlockOfKind(int kind, std::uint32_t seed) {
  constexpr std::size_t size = BufBlockSize;
  switch (kind) {
    case 0: return Bytes(size, 0x00);
    case 1: return test::RandomBytes(size, seed, test::Signatures::kAvoided);
    case 2: {
      Bytes bytes = test::SignatureRichBytes(size, seed);
      for (std::size_t i = 2; i < size; ++i) {
        if (bytes[i - 2] == BA && bytes[i - 1] == 0x01 && bytes[i] == 0x02) bytes[i] = 0x00;
      }
      return bytes;
    }
    case 3: return Bytes(size, BA);
    case 4: {
      Bytes bytes(size);
      for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 2 == 0 ? BA : 0x01;
      return bytes;
    }
    default: return test::SignatureRichBytes(size, seed);
  }
}

// Files large enough that most blocks pass between two dots, so that the scan takes them
// whole: blocks of every kind one after another, with an attempt, a chain or a signature
// across each block edge, and the signature test (kept up while the table has room) on and
// off.
TEST_P(FastPath, WholeBlocksOfEveryKind) {
  const Bytes edges[] = {{}, {BA}, {BA, 0x01}, {BA, BA}, {BA, 0x01, BA}, {BA, 0x01, 0x02}, {0x01, 0x02}, {BA, BA, BA}};
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    std::mt19937 gen(seed);
    const bool fillsTable = seed > 8;
    Bytes bytes;
    for (int block = 0; block < 1024; ++block) {
      const Bytes part = BlockOfKind(static_cast<int>(gen() % (fillsTable ? 6 : 5)), gen());
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    for (std::size_t edge = BufBlockSize; edge < bytes.size(); edge += BufBlockSize) {
      const Bytes& pattern = edges[gen() % std::size(edges)];
      Put(bytes, edge - 3 + gen() % 5, pattern);
    }
    ExpectAsModel("whole blocks " + std::to_string(seed), bytes, Path());
  }
}

// The read-by-read dot check sees a count of passes exactly where a dot falls on the last
// bytes of a block: on its last but one, the dot goes out before the next read, and one
// pass more or fewer on the way moves it to the last byte, after that read (on the last
// byte, the other way round). So each file is a few whole blocks of every kind and then
// zeros, as many as make the first dot fall there.
TEST_P(FastPath, WholeBlocksCountEveryPass) {
  // The first three put no BA 01 in: blocks of zeros and random bytes (where BA 01 is
  // rare) then mostly take the way of blocks without it.
  const Bytes edges[] = {{BA}, {BA, BA}, {BA, BA, BA}, {BA, 0x01}, {BA, 0x01, BA}, {BA, 0x01, 0x02}};
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    std::mt19937 gen(seed);
    const bool sparse = seed % 2 == 1;
    const std::size_t patterns = sparse ? 3 : std::size(edges);
    Bytes blocks;
    for (int block = 0; block < 6; ++block) {
      const Bytes part = BlockOfKind(static_cast<int>(gen() % (sparse ? 2 : 6)), gen());
      blocks.insert(blocks.end(), part.begin(), part.end());
    }
    // Chains and attempts across the edges of blocks and of the 64-byte stretches in them.
    for (std::size_t edge = BufBlockSize; edge <= blocks.size(); edge += BufBlockSize) {
      Put(blocks, edge - 3 + gen() % 3, edges[gen() % patterns]);
      Put(blocks, edge - BufBlockSize + 64 * (1 + gen() % 31) - 2 + gen() % 3, edges[gen() % patterns]);
    }
    // Passes up to 3 zeros on: any attempt open at the end of the blocks is over by then,
    // and each zero after is a pass of its own.
    Bytes padded = blocks;
    padded.resize(blocks.size() + 3, 0x00);
    const std::int64_t passes = test::ModelScan(padded).passes;
    for (const std::int64_t lastBytes : {BufBlockSize - 2, BufBlockSize - 1}) {
      // The first dot is on pass step + 1, at offset padded + (step + 1 - passes) - 1.
      const std::int64_t base = static_cast<std::int64_t>(padded.size()) - passes;
      std::int64_t step = passes + 4 * BufBlockSize;
      step += ((lastBytes - base - step) % BufBlockSize + BufBlockSize) % BufBlockSize;
      Bytes bytes = blocks;
      bytes.resize(static_cast<std::size_t>(40 * step), 0x00);
      const test::ScanResult model = test::ModelScan(bytes);
      ASSERT_FALSE(model.dotTimeline.empty());
      ASSERT_EQ(model.dotTimeline[0].offset % BufBlockSize, lastBytes) << seed;
      ExpectAsModel("counted blocks " + std::to_string(seed) + "/" + std::to_string(lastBytes), bytes, Path());
    }
  }
}

// Stretches of different kinds one after another, so that every way from one to the next
// (and in and out of the dot and match handling) comes up.
TEST_P(FastPath, MixedFiles) {
  for (std::uint32_t seed = 1; seed <= 120; ++seed) {
    std::mt19937 gen(seed);
    Bytes bytes;
    const std::size_t size = 100 + gen() % 30000;
    while (bytes.size() < size) {
      const std::size_t run = 1 + gen() % 700;
      const Bytes part = Filler(run, gen(), static_cast<int>(gen() % 3));
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    bytes.resize(size);
    ExpectAsModel("mixed " + std::to_string(seed), bytes, Path());
  }
}

// A break pending during a block read stops the scan at the next dot: the reads that
// come after it are the ones before that dot.
TEST_P(FastPath, BreakStopsAtTheNextDot) {
  struct Case {
    int kind;
    std::size_t size;
    int breakAtRead;
  } cases[] = {{0, 81840, 1}, {0, 81880, 3}, {1, 200000, 5}, {2, 120000, 2}, {2, 81901, 30}};
  for (const Case& c : cases) {
    const Bytes bytes = Filler(c.size, 7, c.kind);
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

// The view and the skip the scan is built on: taking n bytes at once must leave the
// reader as n single takes would, with the same reads, and show the same bytes.
TEST(BufferedView, SkippingIsTakingByteByByte) {
  test::TempDir folder;
  const std::string path = folder.File("RB.EXE");
  const std::size_t steps[][4] = {
      {1, 1, 1, 1}, {7, 2041, 1, 3}, {2047, 1, 2048, 5}, {2048, 2048, 1, 2048}, {3, 5, 100, 9999}};
  for (const std::size_t size : {1u, 2u, 2047u, 2048u, 2049u, 5000u, 6144u}) {
    const Bytes bytes = test::RandomBytes(size, static_cast<std::uint32_t>(size));
    test::WriteFile(path, bytes);
    for (const auto& step : steps) {
      Reads.clear();
      posix::Calls.Read = RecordingRead;
      BufferedFile skipping{}, taking{};
      BufOpen(skipping, path);
      BufOpen(taking, path);
      std::size_t done = 0;
      for (int i = 0; !BufAtEnd(skipping); i = (i + 1) % 4) {
        const BufBytes view = BufUnread(skipping);
        const auto count =
            static_cast<std::int32_t>(std::min<std::size_t>(step[i], static_cast<std::size_t>(view.Size)));
        ASSERT_GT(count, 0);
        EXPECT_TRUE(std::equal(view.Data, view.Data + count, bytes.begin() + static_cast<std::ptrdiff_t>(done)));
        BufSkip(skipping, count);
        for (std::int32_t k = 0; k < count; ++k) {
          std::uint8_t byte;
          BufGetByte(taking, byte);
        }
        done += static_cast<std::size_t>(count);
        EXPECT_EQ(skipping.BufPos, taking.BufPos) << size << " after " << done;
        EXPECT_EQ(skipping.BufCount, taking.BufCount) << size << " after " << done;
        EXPECT_EQ(skipping.Remaining, taking.Remaining) << size << " after " << done;
        EXPECT_EQ(BufAtEnd(skipping), BufAtEnd(taking)) << size << " after " << done;
      }
      EXPECT_EQ(done, size);
      EXPECT_EQ(BufUnread(skipping).Size, 0);
      BufClose(skipping);
      BufClose(taking);
      posix::Calls = posix::RealFileCalls;
      // Each step lets the skipping reader go first, so their reads alternate when both
      // read the same blocks at the same steps.
      std::vector<off_t> offsets[2];
      for (std::size_t r = 0; r < Reads.size(); ++r) offsets[r % 2].push_back(Reads[r].offset);
      EXPECT_EQ(offsets[0], offsets[1]) << size;
      EXPECT_EQ(offsets[0].size(), (size + BufBlockSize - 1) / BufBlockSize) << size;
    }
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

TEST(FastPathRun, PeakMemoryDoesNotGrowWithTheFile) {
  test::TempDir folder;
  const ChildScan small = ScanInChild(SparseTarget(folder, "SMALL.EXE", off_t{1} << 20));
  const ChildScan large = ScanInChild(SparseTarget(folder, "LARGE.EXE", off_t{256} << 20));
  EXPECT_EQ(small.found, 4);
  EXPECT_EQ(large.found, 4);
  EXPECT_LT(std::abs(large.peakKiB - small.peakKiB), 1024) << small.peakKiB << " KiB vs " << large.peakKiB << " KiB";
}

// At the 32-bit size limit the 2nd byte of an attempt on the last byte is counted past
// it, and the scan position overflows: 215. Without such an attempt the scan just ends.
TEST(FastPathRunDeathTest, ScanPositionAtTheSizeLimit) {
  test::TempDir folder;
  const std::string path = folder.File("RB.EXE");
  const off_t size = 0x7FFFFFFF;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  ASSERT_EQ(pwrite(fd, &BA, 1, size - 1), 1);
  close(fd);
  EXPECT_EXIT(
      {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        LocateStickRoutines(path);
        std::_Exit(0);
      },
      testing::ExitedWithCode(215), "");
}

}  // namespace
}  // namespace kelvano
