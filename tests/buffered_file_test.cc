// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "buffile/buffered_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "services/posix/syscalls.h"
#include "services/runtime.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano {
namespace {

int BlockReads = 0;
ssize_t CountingRead(int fd, void* buffer, size_t count) {
  ++BlockReads;
  return ::read(fd, buffer, count);
}
int Writes = 0;
ssize_t CountingWrite(int fd, const void* bytes, size_t count) {
  ++Writes;
  return ::write(fd, bytes, count);
}

class BufferedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("target");
    BlockReads = Writes = 0;
    PendingError = 0;
    posix::Calls.Read = CountingRead;
    posix::Calls.Write = CountingWrite;
  }
  void TearDown() override { posix::Calls = posix::RealFileCalls; }
  test::TempDir folder_;
  std::string path_;
};

TEST_F(BufferedFileTest, HandsOutEveryByteOnceWithOneReadPerBlock) {
  struct Case {
    std::size_t size;
    int reads;
  } cases[] = {{0, 0}, {1, 1}, {2047, 1}, {2048, 1}, {2049, 2}, {4096, 2}, {4097, 3}, {10000, 5}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = test::RandomBytes(c.size, static_cast<std::uint32_t>(c.size));
    test::WriteFile(path_, bytes);
    BlockReads = 0;
    BufferedFile file{};
    BufOpen(file, path_);
    EXPECT_EQ(BufAtEnd(file), c.size == 0);
    EXPECT_EQ(BufSize(file), static_cast<std::int32_t>(c.size));
    std::vector<std::uint8_t> got;
    while (!BufAtEnd(file)) {
      std::uint8_t byte;
      BufGetByte(file, byte);
      got.push_back(byte);
      EXPECT_EQ(file.Remaining + static_cast<std::int32_t>(got.size()), static_cast<std::int32_t>(c.size));
    }
    EXPECT_EQ(got, bytes) << c.size;
    EXPECT_EQ(BlockReads, c.reads) << c.size;
    for (int i = 0; i < 3; ++i) {  // past the end: zeros, no reads, nothing changes
      std::uint8_t byte = 0xFF;
      BufGetByte(file, byte);
      EXPECT_EQ(byte, 0);
    }
    EXPECT_EQ(BlockReads, c.reads) << c.size;
    BufClose(file);
    EXPECT_EQ(PendingError, 0);
    EXPECT_EQ(Writes, 0) << "closing after reading wrote to the file";
  }
}

TEST_F(BufferedFileTest, ReadsTheNextBlockWhenTheLastByteOfOneIsTaken) {
  test::WriteFile(path_, test::RandomBytes(2049, 7));
  BufferedFile file{};
  BufOpen(file, path_);
  EXPECT_EQ(BlockReads, 1);
  std::uint8_t byte;
  for (int i = 0; i < 2047; ++i) BufGetByte(file, byte);
  EXPECT_EQ(BlockReads, 1);
  BufGetByte(file, byte);  // the 2048th byte: the second block comes before the call returns
  EXPECT_EQ(BlockReads, 2);
  EXPECT_EQ(file.BufCount, 1);
  EXPECT_EQ(file.BufPos, 0);
  EXPECT_FALSE(BufAtEnd(file));
  BufGetByte(file, byte);
  EXPECT_TRUE(BufAtEnd(file));
  BufClose(file);
}

TEST_F(BufferedFileTest, GrowingFileIsReadToItsSizeAtOpen) {
  test::WriteFile(path_, test::RandomBytes(100, 3));
  BufferedFile file{};
  BufOpen(file, path_);
  test::WriteFile(path_, test::RandomBytes(5000, 3));
  EXPECT_EQ(BufSize(file), 5000);
  int taken = 0;
  for (std::uint8_t byte; !BufAtEnd(file); ++taken) BufGetByte(file, byte);
  EXPECT_EQ(taken, 100);
  BufClose(file);
}

TEST_F(BufferedFileTest, ShrinkingFileEndsTheReadingWithinTheValidBytes) {
  const std::vector<std::uint8_t> bytes = test::RandomBytes(5000, 9);
  test::WriteFile(path_, bytes);
  BufferedFile file{};
  BufOpen(file, path_);
  ASSERT_EQ(truncate(path_.c_str(), 3000), 0);
  std::vector<std::uint8_t> got;
  for (std::uint8_t byte; !BufAtEnd(file) && got.size() < 10000;) {
    BufGetByte(file, byte);
    got.push_back(byte);
  }
  ASSERT_EQ(got.size(), 3000u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
  std::uint8_t byte = 0xFF;
  BufGetByte(file, byte);
  EXPECT_EQ(byte, 0);
  BufClose(file);
  EXPECT_EQ(PendingError, 0);
}

// The scan takes a view's bytes at once: that must leave the reader as the same number
// of single takes would, with the same reads at the same moment, and show the same bytes.
TEST_F(BufferedFileTest, SkippingIsTakingByteByByte) {
  const std::int32_t steps[][4] = {
      {1, 1, 1, 1}, {7, 2041, 1, 3}, {2047, 1, 2048, 5}, {2048, 2048, 1, 2048}, {3, 5, 100, 9999}};
  for (const std::size_t size : {1u, 2047u, 2048u, 2049u, 5000u, 6144u}) {
    const std::vector<std::uint8_t> bytes = test::RandomBytes(size, static_cast<std::uint32_t>(size));
    test::WriteFile(path_, bytes);
    for (const auto& step : steps) {
      BlockReads = 0;
      BufferedFile skipping{}, taking{};
      BufOpen(skipping, path_);
      BufOpen(taking, path_);
      std::size_t done = 0;
      for (int i = 0; !BufAtEnd(skipping); i = (i + 1) % 4) {
        const BufBytes view = BufUnread(skipping);
        const std::int32_t count = std::min(step[i], view.Size);
        ASSERT_GT(count, 0);
        EXPECT_TRUE(std::equal(view.Data, view.Data + count, bytes.begin() + static_cast<std::ptrdiff_t>(done)));
        const int readsBefore = BlockReads;
        BufSkip(skipping, count);
        const int readsBySkip = BlockReads - readsBefore;
        for (std::int32_t k = 0; k < count; ++k) {
          std::uint8_t byte;
          BufGetByte(taking, byte);
        }
        done += static_cast<std::size_t>(count);
        EXPECT_EQ(BlockReads - readsBefore - readsBySkip, readsBySkip) << size << " after " << done;
        EXPECT_EQ(skipping.BufPos, taking.BufPos) << size << " after " << done;
        EXPECT_EQ(skipping.BufCount, taking.BufCount) << size << " after " << done;
        EXPECT_EQ(skipping.Remaining, taking.Remaining) << size << " after " << done;
        EXPECT_EQ(BufAtEnd(skipping), BufAtEnd(taking)) << size << " after " << done;
      }
      EXPECT_EQ(done, size);
      EXPECT_EQ(BlockReads, 2 * static_cast<int>((size + BufBlockSize - 1) / BufBlockSize)) << size;
      BufClose(skipping);
      BufClose(taking);
    }
  }
}

TEST_F(BufferedFileTest, FailuresStopWithTheirNumbers) {
  EXPECT_EXIT(
      {
        BufferedFile file{};
        BufOpen(file, folder_.File("missing"));
      },
      testing::ExitedWithCode(2), "");
  test::WriteFile(path_, test::RandomBytes(5000, 1));
  EXPECT_EXIT(
      {
        BufferedFile file{};
        BufOpen(file, path_);
        posix::Calls.Read = [](int, void*, size_t) -> ssize_t {
          errno = EIO;
          return -1;
        };
        for (std::uint8_t byte; !BufAtEnd(file);) BufGetByte(file, byte);
      },
      testing::ExitedWithCode(161), "");
}

}  // namespace
}  // namespace kelvano
