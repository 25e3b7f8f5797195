// Runs the real installers on a pseudo-terminal as a user would: wait for the prompt,
// press a key, read the screen and the exit status.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/runtime.h"
#include "support/pty_session.h"

namespace kelvano::test {

// The texts a user sees, written out once more for the tests.
std::vector<std::string> TitleRows(int variant);  // three title lines and the blank row
std::vector<std::string> WarningRows();           // heading to the prompt, as shown
inline constexpr const char* PromptText =
    "                Do You Want To Proceed With The Installation (Y/N)?";
// On an 80-column screen the prompt stands on this row, with the cursor one past its end.
inline constexpr int PromptRow = 16, PromptColumn = 68;
inline constexpr int ProgressRow = 8;
inline constexpr std::string_view ProgressText = "  Locating Stick Routines.";

// The progress line with every dot the scan of these bytes writes.
std::string ProgressLine(std::span<const std::uint8_t> bytes);
// The screen after the consent: the title, the file found, then these lines.
std::vector<std::string> AfterConsent(int variant, const std::vector<std::string>& lines);
// Whether the scan's line is the last the screen shows: a run stopped, or not yet told,
// before it said what became of RB.EXE.
bool ScanWasTheLastRow(const PtySession& session);

struct InstallerRun {
  int status;
  std::vector<std::string> screen;
  std::pair<int, int> cursor;
  int bells;
  bool modeRestored;
  std::string raw;
};

inline PtyOptions Options(const std::string& program, const std::string& folder, int rows = 25,
                          int cols = 80) {
  PtyOptions options;
  options.program = program;
  options.workdir = folder;
  options.rows = rows;
  options.cols = cols;
  return options;
}

// Pumps the session until the prompt is shown and the cursor waits after it.
bool WaitForPrompt(PtySession& session, std::chrono::milliseconds timeout = 5s);

// Starts the installer in folder, answers the prompt with keys once it is shown, and waits
// for the end.
InstallerRun RunInstaller(const std::string& program, const std::string& folder,
                          std::string_view keys, PtyOptions options = {});

// "Runtime error NNN at SSSS:OOOO." and CR LF, with NNN the given number.
bool IsFailureLine(const std::string& text, int number);

// The line on standard error that says what the stop with this number means, or gives
// the failure's own sentence.
std::string StopReport(int variant, int number, StopWords own = {});
// The same for a number whose cause the host told apart.
std::string StopReport(int variant, int number, RunCause cause);

// The screen rows from the first one on, trailing empty rows dropped.
std::vector<std::string> Trimmed(std::vector<std::string> rows);

}  // namespace kelvano::test
