// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What the command line may ask for. The program always works on RB.EXE in the current
// folder, so it takes no file name: a name given would not be the file patched.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "installer/titles.h"
#include "patcher/outcome.h"
#include "services/runtime.h"
#include "services/stop_words.h"

namespace kelvano {

enum class Request { Run, Help, Version, Check, Refused };

// Run with no arguments; --help, -h, /?, --version or --check (/CHECK) only alone;
// anything else refused.
Request ReadRequest(std::span<const std::string_view> arguments);

// In the host's terms: its break key, its own name for a folder, where the statuses are
// explained. At most 79 columns a line, so that none wraps on an 80-column screen. Here
// rather than in the .cc, so that a program holds its own host's text only.
// The pieces one after another: one loop, where a chain of + costs a call for each piece
// (and the DOS program's one segment has little room).
inline std::string Concatenated(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

// Whether the host's options may begin with a slash, as DOS and Windows users type them.
constexpr bool SlashBeginsOptions(Host host) {
  switch (host) {
    case Host::Posix:
    case Host::Web: return false;
    case Host::Windows:
    case Host::Dos: return true;
  }
  return false;
}

// Whether the host's users read the manual by the program's name ("man KELVANO1").
constexpr bool ManualByProgramName(Host host) {
  switch (host) {
    case Host::Posix: return true;
    case Host::Windows:
    case Host::Dos:
    case Host::Web: return false;
  }
  return false;
}

inline constexpr std::size_t UsageColumns = 79;

// Never defined: called at compile time, it stops the build with its name.
void AUsageLineIsWiderThanTheScreen();

// The check's statuses and what each names, from the outcome table, under the options'
// column: "status: 118 a patch begun, 119 ...", wrapped between statuses. Made at compile
// time, so the program holds only the text.
struct StatusLinesDraft {
  char Text[512] = {};
  std::size_t Size = 0;

  consteval void Put(std::string_view text) {
    for (const char c : text) Text[Size++] = c;
  }
};

consteval StatusLinesDraft DraftStatusLines() {
  constexpr std::string_view indent = "                  ";
  StatusLinesDraft draft;
  draft.Put(indent);
  draft.Put("status:");
  std::size_t column = indent.size() + 7;
  for (const TargetState state : TargetStates) {
    const std::uint8_t status = CheckStatusOf(state);
    const char number[] = {static_cast<char>('0' + status / 100), static_cast<char>('0' + status / 10 % 10),
                           static_cast<char>('0' + status % 10), ' '};
    const bool last = state == TargetStates.back();
    const std::size_t width = 1 + std::size(number) + UsageNameOf(state).size() + (last ? 0 : 1);
    if (column + width > UsageColumns) {
      draft.Put("\n");
      draft.Put(indent.substr(1));  // and the space before the status
      column = indent.size() - 1;
    }
    draft.Put(" ");
    draft.Put({number, std::size(number)});
    draft.Put(UsageNameOf(state));
    if (!last) draft.Put(",");
    column += width;
    if (column > UsageColumns) AUsageLineIsWiderThanTheScreen();
  }
  draft.Put("\n");
  return draft;
}

template <std::size_t N>
struct FixedText {
  char Text[N];
  constexpr operator std::string_view() const { return {Text, N}; }
};

consteval FixedText<DraftStatusLines().Size> StatusLines() {
  FixedText<DraftStatusLines().Size> text{};
  const StatusLinesDraft draft = DraftStatusLines();
  for (std::size_t i = 0; i < draft.Size; ++i) text.Text[i] = draft.Text[i];
  return text;
}

inline constexpr auto CheckStatusLinesText = StatusLines();
inline constexpr std::string_view CheckStatusLines = CheckStatusLinesText;

// Where the statuses are explained. Not installed, there is no page for man to find, and
// a minimal system has no man: the page in the build, and the reference in the sources.
template <Host H>
std::string Papers() {
  if constexpr (ManualByProgramName(H))
    return Concatenated({"man ", ProgramName, " once installed;\nbefore that, man -l packaging/", ProgramName,
                         ".1 in the build folder, or\ndocs/REFERENCE.md in the sources"});
  else
    return std::string(TextFor<H>({"", "README.TXT, which came with it", Same, "the README of its sources"}));
}

template <Host H = ThisHost>
std::string UsageText() {
  const std::string_view folder = TextFor<H>({"folder", Same, "directory", "folder"});
  return Concatenated({
      "Usage: ", ProgramName, TextFor<H>({" [--help | --version | --check]", " [/? | --version | /CHECK]", Same, " [--help | --version | --check]"}), "\n"
      "\n"
      "Patches RB.EXE in place for an analog throttle and the up view on\n",
      UpViewControl, ", through a resident joystick driver on interrupt 66h.\n"
      "It always works on RB.EXE in the current ", folder,
      TextFor<H>({", found in any letter case,\nand takes no file name", Same, " and takes no file\nname",
                  ", found in any letter case,\nand takes no file name"}),
      ": run it with no arguments in the game's ", folder, ".\n"
      "\n"
      "The change is permanent: make a copy first (", TextFor<H>(MakeBackup), ").\n"
      "\n"
      "It shows a warning and asks for one key:\n"
      "  Y or y          patch RB.EXE\n"
      "  any other key   cancel; nothing is changed\n",
      TextFor<H>({"  Ctrl-\\          stop at once, with exit status 255\n",
                  "  Ctrl-Break      stop at once, with exit status 255\n", Same,
                  "  Ctrl+Break      stop at once, with exit status 255 (or the page's Break)\n"}),
      "\n",
      TextFor<H>({"  -h, --help, /?  show this text\n", "  /?, -h, --help  show this text\n", Same,
                  "  -h, --help, /?  show this text\n"}),
      "  --version       show the version\n",
      TextFor<H>({"  --check, /check", "  /CHECK, --check", Same, "  --check, /check"}),
      " say what RB.EXE holds and what to do, changing nothing; its\n",
      CheckStatusLines,
      "\n",
      TextFor<H>({"", "", "It needs a 386 or later and 64 KB of free memory.\n", ""}),
      "The exit statuses and what each failure means: ", Papers<H>(), "\n"});
}

std::string VersionText();
// The words of the line on standard error that names what was given.
std::string RefusalWords(std::span<const std::string_view> arguments);

}  // namespace kelvano
