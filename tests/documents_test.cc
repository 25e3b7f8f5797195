// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What the documents say the programs print, against what they print: the reference
// (docs/REFERENCE.md) and the manual pages for POSIX, each README.TXT for its host, and
// what the README, the player's short guide, shows of them. Each check reads the programs'
// own tables (the closing lines, the words of each stop, the usage), so a line added or
// reworded there shows up here until every document says it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <sstream>

#include "installer/command_line.h"
#include "installer/titles.h"
#include "patcher/check.h"
#include "patcher/outcome.h"
#include "patcher/variants.h"
#include "services/closing_lines.h"
#include "services/stop_words.h"

namespace kelvano {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SourceText(const std::string& name) { return FileText(std::string(KELVANO_SOURCE_DIR) + "/" + name); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with("\r")) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Runs of blanks and line ends as one space, so that a wrapped text reads as one line.
std::string Flowed(const std::string& text) {
  std::string flowed;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r';
    if (!blank) flowed += c;
    else if (!flowed.empty() && flowed.back() != ' ') flowed += ' ';
  }
  return flowed;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The arguments of a macro line, quoted ones whole.
std::vector<std::string> MacroArguments(const std::string& line) {
  std::vector<std::string> arguments;
  std::size_t at = line.find(' ');
  while (at != std::string::npos && at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    const bool quoted = line[at] == '"';
    const std::size_t end = quoted ? line.find('"', at + 1) : line.find(' ', at);
    arguments.push_back(line.substr(at + (quoted ? 1 : 0), end == std::string::npos ? std::string::npos
                                                                                   : end - at - (quoted ? 1 : 0)));
    at = end == std::string::npos ? end : end + 1;
  }
  return arguments;
}

// A manual page as a reader sees its words: quotes, dashes and backslashes as printed,
// no font changes, no macros but what they set.
std::string RoffWords(const std::string& page) {
  std::string text;
  for (const std::string& line : Lines(page)) {
    if (!line.starts_with(".")) {
      text += line + "\n";
      continue;
    }
    const std::string macro = line.substr(1, line.find(' ') - 1);
    const std::vector<std::string> arguments = MacroArguments(line);
    const bool alternating = macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
                             std::string("BIR").find(macro[1]) != std::string::npos;
    if (alternating) {
      for (const std::string& argument : arguments) text += argument;
      text += "\n";
    } else if (macro == "B" || macro == "I" || macro == "SH" || macro == "SS") {
      for (const std::string& argument : arguments) text += argument + " ";
      text += "\n";
    }
  }
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) text = Replaced(text, font, "");
  return Replaced(Replaced(Replaced(text, "\\(dq", "\""), "\\-", "-"), "\\e", "\\");
}

enum class Format { Markdown, Roff, Text };

// A document as its readers read it, with the host whose programs it speaks of.
struct Document {
  std::string name;
  Host host;
  Format format;
  std::string text;  // the words, for a manual page without its macros
  bool whole = true;  // lists every line, status and option; the guide shows only some
};

// The manual pages as the build made them; a cross build makes none.
std::string ManualPage(int variant) {
#ifdef KELVANO_MAN_PAGES
  return FileText(std::string(KELVANO_MAN_PAGES) + "/KELVANO" + std::to_string(variant) + ".1");
#else
  (void)variant;
  return {};
#endif
}

std::vector<Document> Documents() {
  std::vector<Document> documents = {
      {"docs/REFERENCE.md", Host::Posix, Format::Markdown, SourceText("docs/REFERENCE.md")},
      {"README.md", Host::Posix, Format::Markdown, SourceText("README.md"), false},
      {"README-WINDOWS.TXT", Host::Windows, Format::Text, SourceText("packaging/README-WINDOWS.TXT")},
      {"README-DOS.TXT", Host::Dos, Format::Text, SourceText("packaging/README-DOS.TXT")},
  };
  // Both pages as one: each variant says what only it prints.
  if (!ManualPage(1).empty())
    documents.push_back(
        {"the manual pages", Host::Posix, Format::Roff, RoffWords(ManualPage(1)) + RoffWords(ManualPage(2))});
  return documents;
}

std::string UsageOn(Host host) {
  switch (host) {
    case Host::Posix: return UsageText<Host::Posix>();
    case Host::Windows: return UsageText<Host::Windows>();
    case Host::Dos: return UsageText<Host::Dos>();
    case Host::Web: return UsageText<Host::Web>();
  }
  return {};
}

template <const HostText& Text>
std::string_view On(Host host) {
  switch (host) {
    case Host::Posix: return TextFor<Host::Posix>(Text);
    case Host::Windows: return TextFor<Host::Windows>(Text);
    case Host::Dos: return TextFor<Host::Dos>(Text);
    case Host::Web: return TextFor<Host::Web>(Text);
  }
  return {};
}

// Every text a document sets in quotes: `code` in Markdown, "..." elsewhere.
std::vector<std::string> Quoted(const Document& document) {
  const std::regex quote(document.format == Format::Markdown ? "`([^`\n]+)`" : "\"([^\"]+)\"");
  const std::string text = document.format == Format::Markdown ? document.text : Flowed(document.text);
  std::vector<std::string> quoted;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), quote); it != std::sregex_iterator(); ++it)
    quoted.push_back(Flowed((*it)[1].str()));
  return quoted;
}

// The closing lines a document lists: the reference's table, the guide's quoted lines in
// capitals, the manual's quoted lines in capitals (but the question), the entries of a
// README.TXT's section on how a run ends.
std::set<std::string> ListedClosingLines(const Document& document) {
  std::set<std::string> listed;
  const auto add = [&listed](const std::string& line) { listed.insert(Flowed(line)); };
  if (!document.whole) {
    // Every word capitalised, or a dash: "RB.EXE Has Been Patched", not "MOV DX,0201h".
    const std::regex titleCase("[A-Z][^ 0-9]*( ([A-Z][^ 0-9]*|-))+");
    for (const std::string& quoted : Quoted(document))
      if (std::regex_match(quoted, titleCase)) add(quoted);
  } else if (document.format == Format::Markdown) {
    bool inside = false;
    for (const std::string& line : Lines(document.text)) {
      if (line.starts_with("#")) inside = line.ends_with("# Closing lines");
      if (!inside || !line.starts_with("| `")) continue;
      const std::string cell = line.substr(1, line.find('|', 1) - 1);
      const std::regex code("`([^`]+)`");
      for (auto it = std::sregex_iterator(cell.begin(), cell.end(), code); it != std::sregex_iterator(); ++it)
        add((*it)[1].str());
    }
  } else if (document.format == Format::Roff) {
    const std::string text = Flowed(document.text);
    // Title case, as every closing line is: the check's lines ("RB.EXE holds ...", "Can't
    // Find RB.EXE: run ...") are not.
    const std::regex quote("(the question )?\"((?!KELVANO)(?![^\"]*: )[A-Z][^ \"]* [A-Z][^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quote); it != std::sregex_iterator(); ++it)
      if (!(*it)[1].matched) add((*it)[2].str());
  } else {
    // An entry: lines indented by two, then what it means indented further.
    bool inside = false;
    std::string entry;
    for (const std::string& line : Lines(document.text)) {
      if (!line.empty() && line[0] != ' ') inside = line == "WHAT A RUN SAYS AT THE END";
      if (!inside || line.empty()) {
        entry.clear();
      } else if (!line.starts_with("   ")) {
        if (!entry.empty()) entry += ' ';
        entry.append(line, 2);
      } else if (!entry.empty()) {
        if (!entry.starts_with("Runtime error ")) {  // the failure line: see the statuses
          for (std::size_t at; (at = entry.find(", then ")) != std::string::npos; entry.erase(0, at + 7))
            add(entry.substr(0, at));
          add(entry);
        }
        entry.clear();
      }
    }
  }
  return listed;
}

#ifdef KELVANO_MAN_PAGES
TEST(Documents, TheManualPagesAreAmongThem) {
  EXPECT_EQ(Documents().size(), 5u) << "no manual page in " << KELVANO_MAN_PAGES;
}
#endif

// Every closing line of every program: the dialogue's, and each outcome's as each program
// says it over each other program's patch.
std::set<std::string> ClosingLinesOfEveryProgram() {
  std::set<std::string> lines(std::begin(DialogueLines), std::end(DialogueLines));
  for (std::size_t own = 0; own < std::size(Variants); ++own)
    for (std::size_t other = 0; other < std::size(Variants); ++other) {
      if (other == own) continue;
      const bool covers = CoversAll(Variants[own].Table, Variants[other].Table);
      for (const TargetState state : TargetStates)
        lines.insert(std::string(std::string_view(WithProgramNames(OutcomeOf(state, covers).Said, own, RowBit(other)))));
    }
  return lines;
}

TEST(Documents, ListTheClosingLinesThatTheProgramsPrint) {
  const std::set<std::string> program = ClosingLinesOfEveryProgram();
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.name);
    const std::set<std::string> listed = ListedClosingLines(document);
    EXPECT_FALSE(listed.empty()) << "no closing line found";
    for (const std::string& line : program)
      if (document.whole) {
        EXPECT_TRUE(listed.contains(line)) << "lacks \"" << line << "\"";
      }
    for (const std::string& line : listed)
      EXPECT_TRUE(program.contains(line)) << "lists \"" << line << "\", which no run prints";
  }
}

// The words a program of host can say after "PROGRAM: RB.EXE: ", each with the numbers it
// comes with (none for words of their own, which come with several).
struct SaidWords {
  StopWords words;
  std::optional<std::uint16_t> number;
  bool forCause = false;  // the words of one cause of the number, beside its own
};

std::vector<SaidWords> AllStopWords(Host host) {
  std::vector<SaidWords> all;
  for (int number = 0; number <= 0xFF; ++number)
    if (const auto words = WordsFor(static_cast<std::uint16_t>(number), host))
      all.push_back({*words, static_cast<std::uint16_t>(number)});
  const auto denied = static_cast<std::uint16_t>(RunError::AccessDenied);
  for (const RunCause cause : RunCauses) {
    const auto number = cause == RunCause::None ? denied : static_cast<std::uint16_t>(NumberOfCause(cause));
    all.push_back({*WordsForCause(number, cause, host), number, true});
  }
  for (const StopWords& words : OwnStopWords) all.push_back({words, std::nullopt});
  return all;
}

// Whether text, which follows "KELVANOn: " in a document, starts as a line the programs
// of host print: "RB.EXE: meaning (error N): advice", the refusal of an argument, or the
// words for output that did not go out. "..." may stand for the advice, and N for a number.
bool StartsAsPrinted(const std::string& text, Host host) {
  if (text.starts_with(CannotWriteOutput)) return true;
  const std::smatch refusal = [&text] {
    std::smatch match;
    std::regex_search(text, match, std::regex("^unexpected argument '([^']*)'"));
    return match;
  }();
  if (text.starts_with("it takes no file name ('")) {
    const std::string argument = text.substr(24, text.find('\'', 24) - 24);
    const std::array<std::string_view, 1> arguments = {argument};
    return text.starts_with(RefusalWords(arguments));
  }
  if (!refusal.empty()) {
    const std::string argument = refusal[1].str();
    const std::array<std::string_view, 1> arguments = {argument};
    return text.starts_with(RefusalWords(arguments));
  }
  if (!text.starts_with("RB.EXE: ")) return false;
  const std::string rest = text.substr(8);
  if (rest.starts_with("...")) return true;
  for (const SaidWords& said : AllStopWords(host)) {
    const std::string meaning = std::string(said.words.Meaning) + " (error ";
    if (!rest.starts_with(meaning)) continue;
    const std::string after = rest.substr(meaning.size());
    const std::size_t close = after.find("): ");
    if (close == std::string::npos) continue;
    const std::string number = after.substr(0, close);
    const bool anyNumber = number == "N" || std::isdigit(static_cast<unsigned char>(number[0]));
    const bool numberFits = said.number ? number == std::to_string(*said.number) : anyNumber;
    std::string advice = after.substr(close + 3);
    if (advice.starts_with(AsItWas.Advice)) advice.erase(0, AsItWas.Advice.size());
    if (numberFits && (advice.starts_with(said.words.Advice) || advice.starts_with("..."))) return true;
  }
  return false;
}

// The statuses a document lists, each with the text that names it: the README's table
// rows "| N | text |", the manual's ".B N" entries with the text on the next line, and a
// README.TXT's "  NNN  Meaning: advice..." with the rest indented further.
std::map<int, std::string> ListedStatuses(const Document& document, const std::string& raw) {
  std::map<int, std::string> listed;
  bool inside = false;
  int number = -1;
  std::string previous;
  for (const std::string& line : Lines(raw)) {
    if (document.format == Format::Markdown) {
      if (line.starts_with("#")) inside = line.ends_with("# Exit status");
      std::istringstream cells(line);
      std::string bar, cell;
      if (inside && line.starts_with("|") && cells >> bar >> cell && std::isdigit(static_cast<unsigned char>(cell[0])))
        listed[std::stoi(cell)] = line.substr(line.find('|', 1) + 2);
    } else if (document.format == Format::Roff) {
      if (line.starts_with(".SH ")) inside = line == ".SH EXIT STATUS" || line == ".SH DIAGNOSTICS";
      if (inside && previous.starts_with(".B ") && std::isdigit(static_cast<unsigned char>(previous[3])))
        listed[std::stoi(previous.substr(3))] = Replaced(line, "\\-", "-");
    } else {
      if (!line.empty() && line[0] != ' ') inside = line == "EXIT STATUS";
      std::istringstream cells(line);
      std::string first;
      if (!inside || line.empty()) {
        number = -1;
      } else if (line.starts_with("  ") && !line.starts_with("   ") && cells >> first &&
                 std::isdigit(static_cast<unsigned char>(first[0]))) {
        number = std::stoi(first);
        listed[number] = line.substr(line.find(first) + first.size());
      } else if (number >= 0) {
        listed[number] += " " + line;
      }
    }
    previous = line;
  }
  for (auto& [n, words] : listed) words = Flowed(words);
  return listed;
}

// Each document lists every status a run can end with, and no other: each with words
// under the name the programs give it, and a README.TXT with its host's advice too.
TEST(Documents, ListEveryStatusUnderTheProgramsName) {
  const std::map<std::string, std::string> raw = {
      {"docs/REFERENCE.md", SourceText("docs/REFERENCE.md")},
      {"the manual pages", ManualPage(1)},
      {"README-WINDOWS.TXT", SourceText("packaging/README-WINDOWS.TXT")},
      {"README-DOS.TXT", SourceText("packaging/README-DOS.TXT")},
  };
  for (const Document& document : Documents()) {
    if (!document.whole) continue;
    SCOPED_TRACE(document.name);
    std::map<int, std::string> listed = ListedStatuses(document, raw.at(document.name));
    std::set<int> statuses(std::begin(StatusesWithoutWords), std::end(StatusesWithoutWords));
    for (const TargetState state : TargetStates) listed.erase(CheckStatusOf(state));  // the check's: see below
    for (const SaidWords& said : AllStopWords(document.host)) {
      if (!said.number || said.forCause) continue;
      statuses.insert(*said.number);
      const auto entry = listed.find(*said.number);
      if (entry == listed.end()) continue;
      const std::string text = Lower(entry->second);
      EXPECT_TRUE(text.starts_with(said.words.Meaning))
          << *said.number << " is \"" << entry->second << "\", not " << said.words.Meaning;
      if (document.format == Format::Text) {
        EXPECT_TRUE(text.starts_with(std::string(said.words.Meaning) + ":")) << *said.number;
        EXPECT_TRUE(Has(text, Lower(Flowed(std::string(said.words.Advice)))))
            << *said.number << ": \"" << entry->second << "\" does not say \"" << said.words.Advice << "\"";
      }
    }
    for (const int status : statuses) EXPECT_TRUE(listed.contains(status)) << "lacks " << status;
    for (const auto& [number, text] : listed)
      EXPECT_TRUE(statuses.contains(number)) << "lists " << number << ", which no run ends with";
  }
}

// The state as KELVANO1, the build these tests link, finds it: another's names KELVANO2.
Recognition AsKelvano1Finds(TargetState state) {
  const bool others = state == TargetState::OtherWhole || state == TargetState::OtherPartOrMix ||
                      state == TargetState::MaybeOtherPart;
  return {state, others ? RowBit(RowOf(2)) : RowSet{0}};
}

// The check's line without its line end.
std::string LineOfCheck(const Recognition& found, bool writable = true) {
  const NamedLine named = CheckLine(found, writable);
  const std::string_view line = named;
  return std::string(line.substr(0, line.size() - 1));
}

// Every document lists every status of the check, as the outcome table numbers them: a
// table row "| N |", a ".B N" entry, a README.TXT's "    N  words".
TEST(Documents, ListEveryStatusOfTheCheck) {
  for (const Document& document : Documents()) {
    if (!document.whole) continue;
    SCOPED_TRACE(document.name);
    const std::regex entry(document.format == Format::Markdown ? "^\\| ([0-9]+) \\|"
                           : document.format == Format::Roff   ? "^\\.B ([0-9]+)$"
                                                               : "^ +([0-9]+)  [a-z]");
    std::set<int> listed;
    for (const std::string& line : Lines(document.format == Format::Roff ? ManualPage(1) : document.text)) {
      std::smatch match;
      if (std::regex_search(line, match, entry)) listed.insert(std::stoi(match[1].str()));
    }
    for (const TargetState state : TargetStates)
      EXPECT_TRUE(listed.contains(CheckStatusOf(state))) << "lacks " << int{CheckStatusOf(state)};
  }
}

// The reference's table of the check's statuses gives each with the line that KELVANO1,
// the build these tests link, prints for it; no failure on any host has such a number.
TEST(Documents, TheReferenceListsEveryStateOfTheCheckWithItsLine) {
  std::map<int, std::string> listed;
  bool inside = false;
  for (const std::string& line : Lines(SourceText("docs/REFERENCE.md"))) {
    if (line.starts_with("#")) inside = line.ends_with("# Checking RB.EXE");
    std::istringstream cells(line);
    std::string bar, cell;
    if (inside && line.starts_with("|") && cells >> bar >> cell && std::isdigit(static_cast<unsigned char>(cell[0])))
      listed[std::stoi(cell)] = line.substr(line.find('|', 1) + 2);
  }
  for (const TargetState named : TargetStates) {
    const int status = CheckStatusOf(named);
    ASSERT_TRUE(listed.contains(status)) << "docs/REFERENCE.md lacks " << status;
    const std::string quoted = '`' + LineOfCheck(AsKelvano1Finds(named)) + '`';
    EXPECT_TRUE(listed[status].starts_with(quoted)) << listed[status];
    for (const Host host : Hosts)
      EXPECT_EQ(WordsFor(static_cast<std::uint16_t>(status), host), std::nullopt) << status << " is a failure's";
  }
  EXPECT_EQ(listed.size(), std::size(TargetStates));
}

// Each document gives the check's words for a folder without RB.EXE as its host says them.
TEST(Documents, GiveTheChecksWordsForAFolderWithoutTheTarget) {
  for (const Document& document : Documents()) {
    if (!document.whole) continue;
    SCOPED_TRACE(document.name);
    EXPECT_TRUE(Has(Flowed(document.text), On<CheckNotFoundLine>(document.host)))
        << "never says \"" << On<CheckNotFoundLine>(document.host) << "\"";
  }
}

// A line on standard error that a document shows is one its host's programs print, word
// for word, with its own number: "KELVANO1: RB.EXE: access denied (error 5): ...".
TEST(Documents, ShowOnlyTheLinesOnStandardErrorThatTheProgramsPrint) {
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.name);
    const std::string text = Flowed(document.text);
    const std::regex program("KELVANO[12]: ");
    int shown = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), program); it != std::sregex_iterator(); ++it) {
      const std::string from = text.substr(static_cast<std::size_t>(it->position() + it->length()));
      ++shown;
      EXPECT_TRUE(StartsAsPrinted(from, document.host)) << "no program prints: " << from.substr(0, 160);
    }
    if (document.whole) {
      EXPECT_GE(shown, 1) << "shows no line on standard error";
    }
  }
}

// A few words set in quotes, in small letters (as "changed during the scan"), are words
// the programs print: part of the words of a stop, of the usage, or of a check's line.
TEST(Documents, QuoteOnlyWordsThatTheProgramsPrint) {
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.name);
    std::string printed = Flowed(UsageText<Host::Posix>()) + "\n" + Flowed(UsageText<Host::Windows>()) + "\n" +
                          Flowed(UsageText<Host::Dos>()) + "\n" + std::string(CannotWriteOutput) + "\n" +
                          RefusalWords(std::array<std::string_view, 1>{"RB.EXE"}) + "\n" +
                          std::string(AsItWas.Advice) + "\n";
    for (const SaidWords& said : AllStopWords(document.host))
      printed += std::string(said.words.Meaning) + "\n" + std::string(said.words.Advice) + "\n";
    for (const TargetState state : TargetStates)
      printed += LineOfCheck(AsKelvano1Finds(state)) + "\n" + LineOfCheck(AsKelvano1Finds(state), false) + "\n";
    const std::regex words("[a-z][a-z,']*( [a-z,']+){2,}");
    int checked = 0;
    for (const std::string& quoted : Quoted(document)) {
      if (!std::regex_match(quoted, words)) continue;
      ++checked;
      EXPECT_TRUE(Has(printed, quoted)) << "quotes \"" << quoted << "\", which no program of its host prints";
    }
    if (document.whole) {
      EXPECT_GE(checked, 1) << "the quotes were not found";
    }
  }
}

// Every option the usage names is in every document, and every option a document gives
// a program is one it takes.
TEST(Documents, NameEveryOptionOfTheUsageAndNoOther) {
  const std::regex option("(^|[ \\[(,])(--[a-z][a-z-]*|-[a-z]|/\\?)(?=[ \\]),.\n]|$)");
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.name);
    const std::string usage = Replaced(UsageOn(document.host), "man -l ", "man ");  // man's option, not ours
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it)
      options.insert((*it)[2].str());
    ASSERT_GE(options.size(), 3u) << usage;
    const std::string text = Flowed(document.text);
    for (const std::string& name : options)
      if (document.whole) {
        EXPECT_TRUE(Has(text, name)) << "never names " << name;
      }
    const std::regex given("KELVANO[12](?:\\.EXE|\\.COM)? ((?:-|/)[^ `\"'),]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), given); it != std::sregex_iterator(); ++it) {
      const std::string argument((*it)[1].str());
      const std::array<std::string_view, 1> arguments = {argument};
      EXPECT_NE(ReadRequest(arguments), Request::Refused) << "gives the program " << argument;
    }
  }
}

// One backup, under one name, made and put back with the host's own commands, in the
// usage, in the words after a partial patch and in every document.
TEST(Documents, NameOneBackupEverywhere) {
  for (const Host host : Hosts)
    EXPECT_TRUE(Has(UsageOn(host), On<MakeBackup>(host))) << UsageOn(host);
  EXPECT_TRUE(Has(PartlyPatched.Advice, BackupName));
  const std::regex otherName("RB\\.(?!EXE\\b|BAK\\b)[A-Z0-9]+|RB\\.(EXE|BAK)\\.[A-Z0-9]+", std::regex::icase);
  for (const Document& document : Documents()) {
    SCOPED_TRACE(document.name);
    const std::string text = Flowed(document.text);
    EXPECT_TRUE(Has(text, On<MakeBackup>(document.host))) << "never says how to make the backup";
    EXPECT_TRUE(Has(text, On<RestoreBackup>(document.host))) << "never says how to put it back";
    std::smatch other;
    EXPECT_FALSE(std::regex_search(text, other, otherName)) << "names another backup: " << other.str();
  }
}


// The README's first screen tells a player what to get: the game and the driver named as
// the title lines name them, that the driver does not come with these programs, and the
// backup.
TEST(Documents, TheReadmesFirstScreenNamesTheGameAndTheDriver) {
  const std::string title1(TitleLine1), title2(TitleLine2);
  const std::string version = " V" + std::string(ProgramVersion) + " ";
  const std::size_t from = title1.find(version) + version.size();
  const std::string driver = title1.substr(from, title1.find(" Installation Patch Program") - from);
  const std::string game = title2.substr(title2.rfind(" to ") + 4);
  ASSERT_FALSE(driver.empty());
  ASSERT_FALSE(game.empty());
  const std::vector<std::string> lines = Lines(SourceText("README.md"));
  std::string first;
  for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 5); ++i) first += lines[i] + "\n";
  EXPECT_TRUE(Has(Flowed(first), game)) << "the first lines do not name " << game;
  EXPECT_TRUE(Has(Flowed(first), driver)) << "the first lines do not name " << driver;
  std::string screen;
  for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 40); ++i) screen += lines[i] + "\n";
  screen = Flowed(screen);
  EXPECT_TRUE(Has(screen, "driver, which is not included")) << screen;
  EXPECT_TRUE(Has(screen, BackupName)) << screen;
}

// What a README.TXT must tell a user of its system, beside the programs' own words (the
// tests above): how a failure looks, how to stop a run, how to run it there; and no words
// of another system.
TEST(Documents, EachReadmeTxtSpeaksToItsSystem) {
  const struct {
    Host host;
    std::vector<std::string_view> says, saysNot;
  } cases[] = {
      {Host::Dos,
       {"Runtime error NNN at SSSS:OOOO.", "Ctrl-Break", "EXIT STATUS", "A 386 or later", "64 KB of free", "mount c ",
        " c: ", "KELVANO1.COM", "With BREAK ON", "With BREAK OFF"},
       {"man KELVANO", "Ctrl-\\", "permission", "folder of your own"}},
      {Host::Windows,
       {"Runtime error NNN at SSSS:OOOO.", "Ctrl-Break", "EXIT STATUS", "KELVANO1.EXE", "Command Prompt"},
       {"man KELVANO", "Ctrl-\\", "ulimit", "CONFIG.SYS"}},
  };
  int read = 0;
  for (const Document& document : Documents()) {
    for (const auto& c : cases) {
      if (c.host != document.host || document.format != Format::Text) continue;
      SCOPED_TRACE(document.name);
      ++read;
      const std::string text = Flowed(document.text);
      for (const std::string_view words : c.says) EXPECT_TRUE(Has(text, words)) << "does not say " << words;
      for (const std::string_view words : c.saysNot) EXPECT_FALSE(Has(text, words)) << "says " << words;
    }
  }
  EXPECT_EQ(read, 2);
}

// The page's own words (services/web/page/) and the README's section on it: one backup,
// RB.BAK, kept and put back as the page's users do it; each program named with what it
// adds, as its usage says; and only check lines and closing lines that the programs print.
TEST(Documents, ThePageAndItsSectionSayWhatThePageDoes) {
  const std::string page = Flowed(SourceText("services/web/page/kelvano.html") + SourceText("services/web/page/kelvano.js"));
  const std::string readme = SourceText("README.md");
  const std::size_t start = readme.find("### In a web browser");
  ASSERT_NE(start, std::string::npos) << "the README has no section on the page";
  const std::string section = Flowed(readme.substr(start, readme.find("\n#", start + 1) - start));
  const std::regex otherName("RB\\.(?!EXE\\b|BAK\\b)[A-Z0-9]+|RB\\.(EXE|BAK)\\.[A-Z0-9]+", std::regex::icase);
  for (const auto& [name, text] : {std::pair{"the page", page}, std::pair{"its section", section}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Has(text, On<MakeBackup>(Host::Web))) << "never says how to make the backup";
    EXPECT_TRUE(Has(text, On<RestoreBackup>(Host::Web))) << "never says how to put it back";
    std::smatch other;
    EXPECT_FALSE(std::regex_search(text, other, otherName)) << "names another backup: " << other.str();
  }
  for (const std::string& label : {"KELVANO1: analog throttle and up view on " + std::string(VariantOf(1).UpViewControl),
                                   "KELVANO2: analog throttle and up view on " + std::string(VariantOf(2).UpViewControl)})
    EXPECT_TRUE(Has(page, label)) << "does not offer " << label;
  std::set<std::string> printed = ClosingLinesOfEveryProgram();
  for (const TargetState state : TargetStates) printed.insert(LineOfCheck(AsKelvano1Finds(state)));
  int quoted = 0;
  for (const std::string& line : Quoted({"its section", Host::Web, Format::Markdown, section})) {
    if (!line.starts_with("RB.EXE ") && !line.starts_with("Can't ")) continue;
    ++quoted;
    EXPECT_TRUE(printed.contains(line)) << "quotes `" << line << "`, which the programs do not print";
  }
  EXPECT_GE(quoted, 2) << "the section quotes no line of the programs";
}

}  // namespace
}  // namespace kelvano
