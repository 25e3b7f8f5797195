// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "installer/dialogue.h"

#include <string>

#include "installer/command_line.h"
#include "installer/titles.h"
#include "patcher/check.h"
#include "patcher/outcome.h"
#include "patcher/writer.h"
#include "services/closing_lines.h"
#include "services/console.h"
#include "services/files.h"
#include "services/runtime.h"
#include "services/stop_words.h"

namespace kelvano {

namespace {

constexpr std::string_view CreditLine = "                     Kelvano team via issue tracker";
static_assert(CreditLine.size() == 51);

constexpr std::string_view WarningHeading = "                                *** WARNING ***";
constexpr std::string_view WarningLines[] = {
    "     This  program  PERMANENTLY alters the file RB.EXE. Be sure to  make  a ",
    "     BACK-UP  COPY of this file before patching so if any  problems  occur, ",
    "     you  can  restore  the original version. The patch  program  DOES  NOT ",
    "     include any provision for removing the patch. You use this program  at ",
    "     YOUR OWN RISK. The author assumes no responsibility for the loss of or ",
    "     damage to any files, program, data,  or otherwise, through the use  of ",
    "     this program.  This program is NOT in any way endorsed or supported by ",
    "     Dynamix or Sierra On-Line. Please see the documentation files for fur- ",
    "     ther information." "\a"};
constexpr std::string_view Prompt = "                Do You Want To Proceed With The Installation (Y/N)? ";


void PrintLine(std::string_view text) {
  WriteLine(text);
  CheckPending();
}

void PrintBlankLine() {
  EndLine();
  CheckPending();
}

}  // namespace

void ShowTitle() {
  ClearScreen();
  PrintLine(TitleLine1);
  PrintLine(TitleLine2);
  PrintLine(CreditLine);
  PrintBlankLine();
}

bool ConfirmInstall() {
  PrintLine(WarningHeading);
  PrintBlankLine();
  for (const std::string_view line : WarningLines) PrintLine(line);
  PrintBlankLine();
  WriteText(Prompt);
  CheckPending();
  const std::uint8_t key = ReadKeyCode();
  PrintBlankLine();
  return key == 'Y' || key == 'y';
}

bool FileExists(std::string_view name) {
  EntryRecord entry;
  FindEntry(name, attribute::AnyKind, entry);
  return SearchError == 0;
}

bool CheckFile(std::string_view name) {
  const bool found = FileExists(name);
  // Only the target is ever looked for, so its line stands whole in the catalogue.
  const std::string report = found ? "  Found File " + std::string(name) : "  " + std::string(NotFoundLine);
  PrintLine(std::string_view(report).substr(0, MaxText));
  return found;
}

// A caller that asked for the text and got none (a full disk, a closed pipe) must hear so.
void AnswerOnStandardOutput(std::string_view text) {
  if (WriteStandardOutput(text)) return;
  WriteStandardError(ReportLine(ProgramName, {}, CannotWriteOutput));
  StopProgram(RefusedArgumentsExitStatus);
}

// One line and a status that names the state, for a person or a batch file; the file is
// only read.
[[noreturn]] void AnswerCheck() {
  // Only a file that is not there gets the plain words; a folder that may not be read
  // fails below as the scan fails.
  if (!FileExists(TargetName) && SearchError == static_cast<std::uint16_t>(RunError::FileNotFound)) {
    AnswerOnStandardOutput(std::string(TextFor<ThisHost>(CheckNotFoundLine)) + "\n");
    StopProgram(static_cast<std::uint8_t>(RunError::FileNotFound));
  }
  const CheckFound check = CheckTarget(TargetName);
  AnswerOnStandardOutput(CheckLine(check.Found, check.Writable));
  StopProgram(CheckStatusOf(check.Found.State));
}

// Help, the version and the check go out before the console starts: no screen cleared,
// no question asked; only the check opens a file.
void AnswerArguments(std::span<const std::string_view> arguments) {
  switch (ReadRequest(arguments)) {
    case Request::Run: return;
    case Request::Help: AnswerOnStandardOutput(UsageText()); break;
    case Request::Version: AnswerOnStandardOutput(VersionText()); break;
    case Request::Check: AnswerCheck();
    case Request::Refused:
      WriteStandardError(ReportLine(ProgramName, {}, RefusalWords(arguments)));
      StopProgram(RefusedArgumentsExitStatus);
  }
  StopProgram(0);
}

void RunMainSequence(std::span<const std::string_view> arguments) {
  RuntimeStart({ProgramName, TargetName});
  AnswerArguments(arguments);
  ConsoleStart();
  ShowTitle();
  std::string_view closing = CancelledLine;
  if (ConfirmInstall()) {
    ShowTitle();
    PrintLine("Checking Files");
    if (CheckFile(TargetName)) {
      PrintBlankLine();
      if (PatchTarget(TargetName).Complete) closing = CompleteLine;
    }
  }
  PrintBlankLine();
  PrintLine(closing);
  PrintBlankLine();
  StopProgram(0);
}

}  // namespace kelvano
