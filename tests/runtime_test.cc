// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/runtime.h"
#include "services/stop_words.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>

namespace kelvano {
namespace {

TEST(FailureLine, FormatsNumberAndLocation) {
  struct Case {
    std::uint16_t number;
    ErrorLocation where;
    const char* line;
  } cases[] = {
      {2, {0x0000, 0x0000}, "Runtime error 002 at 0000:0000.\r\n"},
      {103, {0x1A2B, 0x00FF}, "Runtime error 103 at 1A2B:00FF.\r\n"},
      {215, {0xFFFF, 0xABCD}, "Runtime error 215 at FFFF:ABCD.\r\n"},
      {5, {0x0001, 0x0010}, "Runtime error 005 at 0001:0010.\r\n"},
      {0x1FF, {0x0002, 0x0003}, "Runtime error 255 at 0002:0003.\r\n"},  // low 8 bits only
  };
  for (const Case& c : cases) EXPECT_EQ(FailureLine(c.number, c.where), c.line) << c.number;
}

ErrorLocation FirstCheck() { return LocationOf(std::source_location::current()); }
ErrorLocation SecondCheck() { return LocationOf(std::source_location::current()); }

TEST(FailureLine, LocationNamesTheCheck) {
  const ErrorLocation first = FirstCheck();
  const ErrorLocation second = SecondCheck();
  EXPECT_EQ(first.Segment, second.Segment);  // same file
  EXPECT_NE(first.Offset, second.Offset);
}

// Exactly this text from a death test; a matcher, as Windows' GoogleTest has a regex
// engine of its own that takes no line ends. It also reads the child's output as text
// there, which turns CR LF into LF.
testing::Matcher<const std::string&> Exactly(std::string text) {
#ifdef _WIN32
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
#endif
  return testing::Eq(text);
}

TEST(StopWords, EveryStopOfTheProgramItselfHasWords) {
  // The host's numbers are checked against its own table in files_test.cc.
  for (const RunError number : {RunError::DiskWriteError, RunError::FileNotAssigned, RunError::FileNotOpen,
                                RunError::DivisionByZero, RunError::RangeCheck, RunError::HeapOverflow,
                                RunError::InvalidBlock, RunError::ArithmeticOverflow})
    EXPECT_TRUE(WordsFor(static_cast<std::uint16_t>(number))) << static_cast<int>(number);
  EXPECT_FALSE(WordsFor(0));
  EXPECT_FALSE(WordsFor(RefusedArgumentsExitStatus));
}

TEST(StopWords, SentenceAndLineForStandardError) {
  // In the words of the host the tests run on.
  EXPECT_EQ(StopSentence(5),
            ThisHost == Host::Windows
                ? "access denied (error 5): the file is read-only, or is a folder, or your account may not "
                  "change it; clear its read-only attribute (attrib -r RB.EXE), or copy the game to a folder "
                  "of your own, then run again"
                : "access denied (error 5): the file is read-only, or is a folder; as a normal user, check "
                  "its permissions");
  EXPECT_EQ(StopSentence(300), "error 300");
  EXPECT_EQ(StopSentence(101, {"may be partly patched", "restore it from your backup"}),
            "may be partly patched (error 101): restore it from your backup");
  EXPECT_EQ(ReportLine("KELVANO1", "RB.EXE", "words"), "KELVANO1: RB.EXE: words\n");
  EXPECT_EQ(ReportLine("KELVANO2", "", "words"), "KELVANO2: words\n");
}

TEST(FailureStopDeathTest, PrintsTheLineAndExitsWithTheNumber) {
  const std::source_location here = std::source_location::current();
  // The line goes to standard output; the death test reads the child's standard error.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        FailureStop(RunError::AccessDenied, here);
      },
      testing::ExitedWithCode(5), Exactly(FailureLine(5, LocationOf(here)) + ReportLine("", "", StopSentence(5))));
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        FailureStop(std::uint16_t{300}, here);
      },
      testing::ExitedWithCode(300 & 0xFF),
      Exactly(FailureLine(300, LocationOf(here)) + ReportLine("", "", StopSentence(300))));
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        StopProgram(0);
      },
      testing::ExitedWithCode(0), "^$");
}

TEST(FailureStopDeathTest, PendingErrorStopsAtTheCheck) {
  PendingError = 0;
  CheckPending();  // nothing pending: returns
  EXPECT_EXIT(
      {
        PendingError = 161;
        CheckPending();
      },
      testing::ExitedWithCode(161), "");
}

TEST(CheckedArithmeticDeathTest, OverflowStopsWith215) {
  constexpr auto max32 = std::numeric_limits<std::int32_t>::max();
  constexpr auto min32 = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(CheckedAdd(max32 - 1, 1), max32);
  EXPECT_EQ(CheckedSub(min32 + 1, 1), min32);
  EXPECT_EQ(CheckedAdd16(32766, 1), 32767);
  EXPECT_EXIT(CheckedAdd(max32, 1), testing::ExitedWithCode(215), "");
  EXPECT_EXIT(CheckedSub(min32, 1), testing::ExitedWithCode(215), "");
  EXPECT_EXIT(CheckedAdd16(32767, 1), testing::ExitedWithCode(215), "");
}

TEST(CheckedArithmeticDeathTest, IndexOutsideTheTableStopsWith201) {
  IndexCheck(0, 0, 100);
  IndexCheck(100, 0, 100);
  EXPECT_EXIT(IndexCheck(101, 0, 100), testing::ExitedWithCode(201), "");
  EXPECT_EXIT(IndexCheck(-1, 0, 100), testing::ExitedWithCode(201), "");
}

}  // namespace
}  // namespace kelvano
