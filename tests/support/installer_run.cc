/*
 * Builds the screens and report lines that the installer is expected to show, and runs it on a
 * pseudo-terminal to get the real ones. RunInstaller waits for the prompt, types the keys and
 * gathers the exit status, screen and raw output once the program has ended. The row builders
 * follow the order on the screen: the title rows come first, then either the warning with its
 * prompt or, after consent, the file check and the lines a test adds.
 */
#include "support/installer_run.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "services/runtime.h"
#include "services/stop_words.h"
#include "support/scan_model.h"

namespace kelvano::test {

std::vector<std::string> TitleRows(int variant) {
  const std::string n = std::to_string(variant);
  // The two variants use opposite pairs: variant 1 has stick 1 with button 2, any other number
  // stick 2 with button 1.
  const std::string stick = variant == 1 ? "Stick 1 Button 2" : "Stick 2 Button 1";
  return {
      "     KELVANO" + n + " V1.00 Zododedi/Dedi Zururo Installation Patch Program",
      "   Adds Analog Throttle and UP View on " + stick + " to Red Baron",
      "                     Kelvano team via issue tracker",
      "",
  };
}

std::vector<std::string> WarningRows() {
  return {
      "                                *** WARNING ***",
      "",
      "     This  program  PERMANENTLY alters the file RB.EXE. Be sure to  make  a",
      "     BACK-UP  COPY of this file before patching so if any  problems  occur,",
      "     you  can  restore  the original version. The patch  program  DOES  NOT",
      "     include any provision for removing the patch. You use this program  at",
      "     YOUR OWN RISK. The author assumes no responsibility for the loss of or",
      "     damage to any files, program, data,  or otherwise, through the use  of",
      "     this program.  This program is NOT in any way endorsed or supported by",
      "     Dynamix or Sierra On-Line. Please see the documentation files for fur-",
      "     ther information.",
      "",
      PromptText,
  };
}

std::string ProgressLine(std::span<const std::uint8_t> bytes) {
  // The number of dots comes from the scan model, not from the program under test.
  return std::string(ProgressText) + std::string(static_cast<std::size_t>(ModelScan(bytes).dots), '.');
}

std::vector<std::string> AfterConsent(int variant, const std::vector<std::string>& lines) {
  std::vector<std::string> rows = TitleRows(variant);
  rows.insert(rows.end(), {"Checking Files", "  Found File RB.EXE", "", "Patching RB.EXE"});
  rows.insert(rows.end(), lines.begin(), lines.end());
  return rows;
}

// True only if the progress text is in its row and all rows below it are blank.
bool ScanWasTheLastRow(const PtySession& session) {
  if (!session.Row(ProgressRow).starts_with(ProgressText)) return false;
  for (int row = ProgressRow + 1; row < session.Rows(); ++row)
    if (session.Row(row).find_first_not_of(' ') != std::string::npos) return false;
  return true;
}

bool WaitForPrompt(PtySession& session, std::chrono::milliseconds timeout) {
  return session.WaitUntil(
      [&] { return session.Row(PromptRow) == PromptText && session.Cursor() == std::pair{PromptRow, PromptColumn}; },
      timeout);
}

InstallerRun RunInstaller(const std::string& program, const std::string& folder,
                          std::string_view keys, PtyOptions options) {
  // The program and folder given here replace any set in options.
  options.program = program;
  options.workdir = folder;
  PtySession session(options);
  // The title's 4 rows and the warning's 13 need 17 rows, and on other widths lines may break
  // elsewhere. On such screens only the end of the prompt is looked for.
  const bool prompted = options.cols == 80 && options.rows >= 17
                            ? WaitForPrompt(session)
                            : session.WaitForText("(Y/N)?");
  // A missed prompt is noted as a failure, but the run goes on, so its result still comes back.
  EXPECT_TRUE(prompted) << session.ScreenText();
  session.Type(keys);
  // Waiting for the exit first makes the screen and cursor below the final ones.
  const int status = session.WaitExit();
  return {status, session.Screen(), session.Cursor(), session.BellCount(), session.ModeRestored(),
          session.RawOutput()};
}

// "Runtime error NNN at SSSS:OOOO." and CR LF, with NNN the given number.
bool IsFailureLine(const std::string& text, int number) {
  char head[24];
  // The number is padded to three digits, so 5 becomes 005. Up to five digits fit in head.
  std::snprintf(head, sizeof head, "Runtime error %03d at ", number);
  const std::string pattern = std::string(head) + "XXXX:XXXX.\r\n";
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hex = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F');
    // An X in the pattern takes any hexadecimal digit, capitals only; every other character must
    // match exactly.
    if (pattern[i] == 'X' ? !hex : text[i] != pattern[i]) return false;
  }
  return true;
}

std::string StopReport(int variant, int number, StopWords own) {
  return ReportLine("KELVANO" + std::to_string(variant), "RB.EXE",
                    StopSentence(static_cast<std::uint16_t>(number), own));
}

std::string StopReport(int variant, int number, RunCause cause) {
  // value() throws when there are no words for the number and cause, where HostStopReport falls
  // back to the bare number.
  return StopReport(variant, number, WordsForCause(static_cast<std::uint16_t>(number), cause).value());
}

// Drops empty rows at the end only, so those between lines stay: "a", "", "b", "" becomes "a", "",
// "b".
std::vector<std::string> Trimmed(std::vector<std::string> rows) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace kelvano::test
