// What each host's users read: the usage text and the words after a stop, in that host's
// terms (the documents against them: documents_test.cc).
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>

#include "installer/command_line.h"
#include "services/runtime.h"
#include "services/stop_words.h"

namespace kelvano {
namespace {

const char* NameOf(Host host) {
  switch (host) {
    case Host::Posix: return "POSIX";
    case Host::Windows: return "Windows";
    case Host::Dos: return "DOS";
  }
  return "?";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What a host's users must find in the usage text, and what would be untrue for them.
struct UsageCase {
  Host host;
  std::string usage;
  std::vector<std::string> says;
  std::vector<std::string> never;
};

TEST(HostTexts, UsageSpeaksOfTheHostsOwnKeysAndPapers) {
  const UsageCase cases[] = {
      {Host::Posix, UsageText<Host::Posix>(),
       {"Usage: KELVANO1 [--help | --version | --check]\n", "Ctrl-\\          stop at once, with exit status 255\n",
        "current folder, found in any letter case", "make a copy first (cp RB.EXE RB.BAK).\n",
        "what each failure means: man KELVANO1\n"},
       {"Ctrl-Break", "README.TXT"}},
      {Host::Windows, UsageText<Host::Windows>(),
       {"Usage: KELVANO1 [/? | --version | /CHECK]\n", "Ctrl-Break      stop at once, with exit status 255\n",
        "current folder, found in any letter case", "make a copy first (copy RB.EXE RB.BAK).\n",
        "what each failure means: README.TXT, which came with it\n", "/?, -h, --help  show this text\n"},
       {"Ctrl-\\", "man ", "directory"}},
      {Host::Dos, UsageText<Host::Dos>(),
       {"Usage: KELVANO1 [/? | --version | /CHECK]\n", "Ctrl-Break      stop at once, with exit status 255\n",
        "RB.EXE in the current directory", "game's directory.\n", "make a copy first (COPY RB.EXE RB.BAK).\n",
        "a 386 or later and 64 KB of free memory", "what each failure means: README.TXT, which came with it\n"},
       {"Ctrl-\\", "man ", "folder", "letter case"}},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(NameOf(c.host));
    const std::string& usage = c.usage;
    for (const std::string& words : c.says) EXPECT_TRUE(Has(usage, words)) << words << " not in:\n" << usage;
    for (const std::string& words : c.never) EXPECT_FALSE(Has(usage, words)) << words << " in:\n" << usage;
    for (const std::string& line : Lines(usage)) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_TRUE(usage.ends_with("\n"));
    EXPECT_FALSE(Has(usage, "\r")) << "the host makes the line ends";
    // The check's statuses as the outcome table numbers them, each with its name.
    std::string flowed = usage;
    for (std::size_t at; (at = flowed.find("\n                  ")) != std::string::npos;) flowed.replace(at, 19, " ");
    for (const TargetState state : TargetStates)
      EXPECT_TRUE(Has(flowed, std::to_string(CheckStatusOf(state)) + " " + std::string(UsageNameOf(state))))
          << static_cast<int>(state) << " in:\n" << usage;
  }
}

// The numbers that have words: every number the program can stop with.
std::vector<std::uint16_t> NumbersWithWords() {
  std::vector<std::uint16_t> numbers;
  for (int number = 0; number <= 0xFFFF; ++number)
    if (WordsFor(static_cast<std::uint16_t>(number))) numbers.push_back(static_cast<std::uint16_t>(number));
  return numbers;
}

TEST(HostTexts, EveryHostHasWordsForTheSameNumbers) {
  const std::vector<std::uint16_t> numbers = NumbersWithWords();
  for (const std::uint16_t number : {150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 163})
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), number), numbers.end()) << number;
  for (const Host host : Hosts)
    for (const std::uint16_t number : numbers) {
      const std::optional<StopWords> words = WordsFor(number, host);
      ASSERT_TRUE(words) << NameOf(host) << " " << number;
      EXPECT_EQ(words->Meaning, WordsFor(number)->Meaning) << "one name for a number on every host";
      EXPECT_FALSE(words->Advice.empty()) << NameOf(host) << " " << number;
    }
  // Every cause, on every host, under its number's name.
  const auto denied = static_cast<std::uint16_t>(RunError::AccessDenied);
  for (const Host host : Hosts)
    for (const RunCause cause : RunCauses) {
      const std::optional<StopWords> words = WordsForCause(denied, cause, host);
      ASSERT_TRUE(words) << NameOf(host) << " cause " << static_cast<int>(cause);
      EXPECT_EQ(words->Meaning, WordsFor(denied)->Meaning) << NameOf(host) << " cause " << static_cast<int>(cause);
      EXPECT_FALSE(words->Advice.empty()) << NameOf(host) << " cause " << static_cast<int>(cause);
    }
}

TEST(HostTexts, WordsAreTrueForTheHost) {
  struct Case {
    Host host;
    std::vector<std::string> never;
    std::multimap<std::uint16_t, std::string> says;  // a number may have more than one
  } cases[] = {
      {Host::Posix, {}, {{5, "check its permissions"}, {203, "ulimit -v"}}},
      {Host::Windows,
       {"ulimit", "normal user", "permissions", "link", "directory", "CONFIG.SYS"},
       {{5, "attrib -r RB.EXE"}, {150, "write-protected"}, {163, "another program has the file open"},
        {203, "close other programs"}}},
      {Host::Dos,
       {"user", "permission", "account", "ulimit", "link", "folder", "chkdsk /f"},
       {{4, "FILES=20"}, {5, "read-only attribute (ATTRIB -R RB.EXE"}, {5, "another program holds it"},
        {5, "in DOSBox, make the file writable on the host"},
        {150, "the disk is write-protected"}, {163, "another program holds the file open"},
        {203, "64 KB"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.host));
    for (const std::uint16_t number : NumbersWithWords()) {
      const std::string advice(WordsFor(number, c.host)->Advice);
      for (const std::string& words : c.never)
        EXPECT_FALSE(Has(Lower(advice), Lower(words))) << number << ": " << advice;
    }
    for (const auto& [number, words] : c.says)
      EXPECT_TRUE(Has(WordsFor(number, c.host)->Advice, words)) << number << ": " << words;
  }
  EXPECT_EQ(WordsFor(5, Host::Posix)->Advice,
            "the file is read-only, or is a folder; as a normal user, check its permissions")
      << "Linux keeps its words";
}

}  // namespace
}  // namespace kelvano
