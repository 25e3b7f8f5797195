#include "services/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "services/posix/syscalls.h"
#include "services/runtime.h"
#include "services/stop_words.h"
#include "support/pty_session.h"
#include "support/targets.h"

namespace kelvano {
namespace {

using posix::FileCall;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The table itself is data in the host; what it cannot show is the choice by call and the
// fallback, and that the user gets words for whatever it gives.
TEST(HostErrorTable, EioDependsOnTheCallAndUnlistedErrorsAreGeneralFailures) {
  struct Case {
    int error;
    FileCall call;
    std::uint16_t number;
  } cases[] = {
      {EIO, FileCall::Read, 161},  {EIO, FileCall::Write, 160},  {EIO, FileCall::Open, 162},
      {EIO, FileCall::Close, 162}, {ELOOP, FileCall::Open, 162}, {EINVAL, FileCall::Seek, 162},
      {EACCES, FileCall::Open, 5}, {ENOSPC, FileCall::Write, 101},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix::DosErrorOf(c.error, c.call), c.number) << "errno " << c.error;
}

TEST(HostErrorTable, EveryNumberItGivesHasWords) {
  for (const FileCall call : {FileCall::Open, FileCall::Length, FileCall::Seek, FileCall::Read,
                              FileCall::Write, FileCall::Close})
    for (int error = 1; error < 4096; ++error)
      EXPECT_TRUE(WordsFor(posix::DosErrorOf(error, call))) << "errno " << error;
}

// Runs each test in a folder of its own, as the programs run in the game's folder.
class FilesInFolder : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    PendingError = 0;
  }
  void TearDown() override {
    posix::Calls = posix::RealFileCalls;
    std::filesystem::current_path(previous_);
  }
  RecordFile OpenBound(std::string_view name) {
    RecordFile file{};
    FileBind(file, name);
    FileOpen(file, 1);
    return file;
  }
  TempDir folder_;
  std::filesystem::path previous_;
};

TEST_F(FilesInFolder, BareNamesMatchWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> entries;
    std::string opened;  // the entry whose content the open reaches, empty for none
  } cases[] = {
      {{"RB.EXE"}, "RB.EXE"},
      {{"rb.exe"}, "rb.exe"},
      {{"Rb.Exe", "rB.eXe"}, "Rb.Exe"},           // byte order: 'R' < 'r'
      {{"rb.exe", "RB.EXE", "Rb.exe"}, "RB.EXE"},  // the exact name first
      {{"RB.EXE.BAK", "XRB.EXE"}, ""},
  };
  for (const Case& c : cases) {
    for (const std::string& entry : c.entries) WriteFile(entry, {reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()});
    EntryRecord record;
    FindEntry("RB.EXE", attribute::AnyKind, record);
    EXPECT_EQ(SearchError == 0, !c.opened.empty()) << c.opened;
    RecordFile file = OpenBound("RB.EXE");
    if (c.opened.empty()) {
      EXPECT_EQ(PendingError, 2);
    } else {
      ASSERT_EQ(PendingError, 0);
      char content[32] = {};
      const std::int32_t got = FileReadBlock(file, content, sizeof content);
      EXPECT_EQ(std::string(content, static_cast<std::size_t>(got)), c.opened);
      FileClose(file);
    }
    PendingError = 0;
    for (const std::string& entry : c.entries) std::filesystem::remove(entry);
  }
}

TEST_F(FilesInFolder, FindEntryFindsEveryKindOfEntry) {
  std::filesystem::create_directory("RB.EXE");
  EntryRecord record;
  FindEntry("RB.EXE", attribute::AnyKind, record);
  EXPECT_EQ(SearchError, 0);
  std::filesystem::remove("RB.EXE");
  FindEntry("RB.EXE", attribute::AnyKind, record);
  EXPECT_NE(SearchError, 0);
}

TEST_F(FilesInFolder, OpenNeverCreatesAndRefusesWhatCannotBeWritten) {
  RecordFile missing = OpenBound("RB.EXE");
  EXPECT_EQ(PendingError, 2);
  EXPECT_EQ(missing.State, FileState::Closed);
  EXPECT_FALSE(std::filesystem::exists("RB.EXE"));

  PendingError = 0;
  std::filesystem::create_directory("DIR");
  OpenBound("DIR");
  EXPECT_EQ(PendingError, 5);

  PendingError = 0;
  RecordFile unbound{};
  FileOpen(unbound, 1);
  EXPECT_EQ(PendingError, 102);
}

TEST_F(FilesInFolder, PositionLengthAndWritesBehaveAsOnDos) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  WriteFile("RB.EXE", bytes);
  RecordFile file = OpenBound("RB.EXE");
  ASSERT_EQ(PendingError, 0);

  std::uint8_t block[4];
  EXPECT_EQ(FileReadBlock(file, block, 4), 4);
  EXPECT_EQ(FileLength(file), 10);
  EXPECT_EQ(FileReadBlock(file, block, 4), 4);  // the length left the position alone
  EXPECT_EQ(block[0], 5);
  EXPECT_EQ(FileReadBlock(file, block, 4), 2);  // a short last block
  EXPECT_EQ(FileReadBlock(file, block, 4), 0);  // the end is no failure
  EXPECT_EQ(FileReadBlock(file, block, 0), 0);
  EXPECT_EQ(PendingError, 0);

  FileSetPos(file, 3);
  const std::uint8_t x = 0xEE;
  FileWriteRecord(file, &x);
  FileSetPos(file, 14);  // beyond the end: accepted, and the write lengthens the file
  FileWriteRecord(file, &x);
  EXPECT_EQ(PendingError, 0);
  FileClose(file);
  EXPECT_EQ(PendingError, 0);

  std::vector<std::uint8_t> expected = bytes;
  expected[3] = 0xEE;
  expected.resize(15, 0);
  expected[14] = 0xEE;
  EXPECT_EQ(ReadFile("RB.EXE"), expected);
}

TEST_F(FilesInFolder, OperationsOnAClosedFileReport103) {
  WriteFile("RB.EXE", std::vector<std::uint8_t>(3, 0));
  RecordFile file = OpenBound("RB.EXE");
  FileClose(file);
  ASSERT_EQ(PendingError, 0);
  std::uint8_t byte = 0;
  auto expect103 = [&](auto operation) {
    PendingError = 0;
    operation();
    EXPECT_EQ(PendingError, 103);
  };
  expect103([&] { FileClose(file); });
  expect103([&] { FileLength(file); });
  expect103([&] { FileSetPos(file, 0); });
  expect103([&] { FileWriteRecord(file, &byte); });
  expect103([&] { FileReadBlock(file, &byte, 1); });
  expect103([&] { FileWriteBlock(file, &byte, 1); });
}

TEST_F(FilesInFolder, EmptyNameTakesStandardInputAndNeverClosesIt) {
  RecordFile file = OpenBound("");
  ASSERT_EQ(PendingError, 0);
  EXPECT_EQ(file.Handle, 0);
  FileClose(file);
  EXPECT_EQ(PendingError, 0);
  EXPECT_NE(fcntl(0, F_GETFD), -1) << "standard input was closed";
}

TEST_F(FilesInFolder, ShortWriteOfARecordReports101) {
  WriteFile("RB.EXE", std::vector<std::uint8_t>(3, 0));
  RecordFile file = OpenBound("RB.EXE");
  posix::Calls.Write = [](int, const void*, size_t) -> ssize_t { return 0; };
  const std::uint8_t x = 1;
  FileWriteRecord(file, &x);
  EXPECT_EQ(PendingError, 101);
}

TEST_F(FilesInFolder, InterruptedCallsAreResumed) {
  WriteFile("RB.EXE", std::vector<std::uint8_t>(5, 7));
  static int interruptions;
  interruptions = 0;
  posix::Calls.Read = [](int fd, void* buffer, size_t count) -> ssize_t {
    if (interruptions++ < 3) {
      errno = EINTR;
      return -1;
    }
    return ::read(fd, buffer, count);
  };
  RecordFile file = OpenBound("RB.EXE");
  std::uint8_t block[8];
  EXPECT_EQ(FileReadBlock(file, block, 8), 5);
  EXPECT_EQ(PendingError, 0);
  EXPECT_EQ(interruptions, 4);
}

TEST_F(FilesInFolder, SizeBeyond32BitsStopsWith215) {
  WriteFile("RB.EXE", {});
  ASSERT_EQ(truncate("RB.EXE", std::int64_t{1} << 31), 0);
  RecordFile file = OpenBound("RB.EXE");
  ASSERT_EQ(PendingError, 0);
  EXPECT_EXIT(FileLength(file), testing::ExitedWithCode(215), "");
}

TEST(HeapDeathTest, FreeingWhatWasNotGivenStopsWith204) {
  void* block = AllocBlock(2048);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(AllocBlock(0), nullptr);
  FreeBlock(block, 2048);
  int local = 0;
  EXPECT_EXIT(FreeBlock(&local, 2048), testing::ExitedWithCode(204), "");
}

// More than any heap has.
TEST(HeapDeathTest, SizeBeyondAnyHeapStopsWith203) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the run itself on such a request";
#endif
  EXPECT_EXIT(AllocBlock(std::numeric_limits<std::size_t>::max()), testing::ExitedWithCode(203), "");
}

}  // namespace
}  // namespace kelvano
