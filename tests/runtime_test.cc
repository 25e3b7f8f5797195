#include "services/runtime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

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

TEST(FailureLine, LocationNamesTheCheckAndIsStable) {
  const ErrorLocation first = FirstCheck();
  const ErrorLocation again = FirstCheck();
  const ErrorLocation second = SecondCheck();
  EXPECT_EQ(first.Segment, again.Segment);
  EXPECT_EQ(first.Offset, again.Offset);
  EXPECT_EQ(first.Segment, second.Segment);  // same file
  EXPECT_NE(first.Offset, second.Offset);
}

// The numbers that have words: every number the program can stop with, and no other.
std::map<int, StopWords> NumbersWithWords() {
  std::map<int, StopWords> numbers;
  for (int number = 0; number <= 0xFFFF; ++number)
    if (const auto words = WordsFor(static_cast<std::uint16_t>(number))) numbers.emplace(number, *words);
  return numbers;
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
  EXPECT_EQ(StopSentence(5),
            "access denied (error 5): the file is read-only, or is a folder; as a normal user, check "
            "its permissions");
  EXPECT_EQ(StopSentence(300), "error 300");
  EXPECT_EQ(ReportLine("KELVANO1", "RB.EXE", "words"), "KELVANO1: RB.EXE: words\n");
  EXPECT_EQ(ReportLine("KELVANO2", "", "words"), "KELVANO2: words\n");
}

std::string SourceText(const std::string& name) {
  std::ifstream in(std::string(KELVANO_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The README's table of exit statuses and the manual's diagnostics name the same numbers
// as the program's words, each under the same name.
TEST(StopWords, TheDocumentsListEveryNumberUnderItsName) {
  const std::map<int, StopWords> numbers = NumbersWithWords();
  struct Document {
    const char* file;
    const char* section;     // where the list starts
    const char* nextSection;
    std::regex entry;        // number, then the text that names it
  } documents[] = {
      {"README.md", "### Exit status", "\n#", std::regex(R"(\n\| *([0-9]+) *\| *([^|\n]*)\|)")},
      {"packaging/KELVANO.1.in", ".SH DIAGNOSTICS", "\n.SH", std::regex(R"(\n\.B ([0-9]+)\n([^\n]*))")},
  };
  for (const Document& document : documents) {
    std::string text = SourceText(document.file);
    const std::size_t start = text.find(document.section);
    ASSERT_NE(start, std::string::npos) << document.file;
    text = text.substr(start, text.find(document.nextSection, start + 1) - start);
    std::map<int, std::string> listed;
    for (std::sregex_iterator it(text.begin(), text.end(), document.entry), end; it != end; ++it)
      listed.emplace(std::stoi((*it)[1]), (*it)[2]);
    listed.erase(0);
    listed.erase(BreakExitStatus);
    listed.erase(RefusedArgumentsExitStatus);
    for (const auto& [number, words] : numbers) {
      if (!listed.contains(number)) {
        ADD_FAILURE() << document.file << " lacks " << number;
        continue;
      }
      EXPECT_TRUE(Lower(listed[number]).starts_with(words.Meaning))
          << document.file << ": " << number << " is \"" << listed[number] << "\", not " << words.Meaning;
    }
    for (const auto& [number, text] : listed)
      EXPECT_TRUE(numbers.contains(number)) << document.file << " lists " << number << ", which no stop gives";
  }
}

TEST(FailureStopDeathTest, PrintsTheLineAndExitsWithTheNumber) {
  EXPECT_EXIT(FailureStop(RunError::AccessDenied), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(FailureStop(std::uint16_t{300}), testing::ExitedWithCode(300 & 0xFF), "");
  EXPECT_EXIT(StopProgram(0), testing::ExitedWithCode(0), "");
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
