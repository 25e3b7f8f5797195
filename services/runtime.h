// The program's frame: start, the pending-error check, the two ways out.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "services/host_text.h"
#include "services/run_error.h"

namespace kelvano {

inline constexpr std::uint8_t BreakExitStatus = 255;
// Arguments the program does not take; no RunError is 1, so this tells them apart.
inline constexpr std::uint8_t RefusedArgumentsExitStatus = 1;

// The words of number as this host's users read them, from the catalogue
// (services/stop_words.h); none for a number without words. Compiled with the catalogue,
// so that the frame does not rebuild when a wording changes.
std::optional<StopWords> WordsOfThisHost(std::uint16_t number);

// The words of a number for the cause that the host told apart (RunCause): the number's
// own name, and advice for that cause alone; the number's words where a cause has none.
// The DOS host tells none apart, so it always has the number's words.
template <Host H = ThisHost>
constexpr std::optional<StopWords> WordsForCause(std::uint16_t number, RunCause cause) {
  if (H == Host::Dos || static_cast<RunError>(number) != RunError::AccessDenied) return WordsFor<H>(number);
  switch (cause) {
    case RunCause::None: break;
    case RunCause::ReadOnlyFile:
      return Said<H>("access denied",
                     {"the file is read-only; make it writable (chmod u+w RB.EXE), then run again",
                      "the file has the read-only attribute; clear it (attrib -r RB.EXE), then run again"});
    case RunCause::UnreadableFile:
      return Said<H>("access denied",
                     {"the file's permissions do not let you read it; make it readable and writable "
                      "(chmod u+rw RB.EXE), then run again"});
    case RunCause::Folder:
      return Said<H>("access denied",
                     {"RB.EXE here is a folder, not the game's file; run the program in the game's folder"});
    case RunCause::OtherUsersFile:
      return Said<H>("access denied",
                     {"the file belongs to another user and you may not change it; run the program as "
                      "that user, or copy the game to a folder of your own, then run again",
                      "your account may not change the file (its security settings deny it); copy the "
                      "game to a folder of your own, or run the program from an account that may, then "
                      "run again"});
    case RunCause::ReadOnlyMedium:
      return Said<H>("access denied",
                     {"the file system it is on is mounted read-only; mount it for writing, or copy the "
                      "game to a disk that can be written, then run again"});
    case RunCause::OtherUsersLink:
      return Said<H>("access denied",
                     {"it is a symbolic link that another user put in a folder that others can write, "
                      "so it was not followed; put the game's file itself there, then run again"});
  }
  return WordsFor<H>(number);
}

constexpr std::optional<StopWords> WordsForCause(std::uint16_t number, RunCause cause, Host host) {
  switch (host) {
    case Host::Posix: return WordsForCause<Host::Posix>(number, cause);
    case Host::Windows: return WordsForCause<Host::Windows>(number, cause);
    case Host::Dos: return WordsForCause<Host::Dos>(number, cause);
  }
  return std::nullopt;
}

// What the line on standard error says after a failure line: "access denied (error 5):
// the file is read-only, ..."; plain "error N" for a number without words; with words of
// the failure's own (a Meaning given), those in place of the number's.
std::string StopSentence(std::uint16_t number, StopWords own = {});

// "PROGRAM: FILE: words" and a line end, FILE left out when empty: one line for
// standard error.
std::string ReportLine(std::string_view program, std::string_view file, std::string_view words);

// Who speaks in the lines on standard error, and of which file: after a failure line,
// "PROGRAM: FILE: " and StopSentence.
struct ReportNames {
  std::string_view Program;
  std::string_view File;
};

// Text for the process's standard output or error itself, past the console; false when
// standard output did not take all of it.
bool WriteStandardOutput(std::string_view text);
void WriteStandardError(std::string_view text);

// Names the check that failed: the same on every run of a build, different for two checks.
struct ErrorLocation {
  std::uint16_t Segment;
  std::uint16_t Offset;
};

ErrorLocation LocationOf(const std::source_location& where);

// "Runtime error NNN at SSSS:OOOO." and CR LF.
std::string FailureLine(std::uint16_t number, ErrorLocation where);
// The same into line, without touching the heap (it may be what failed); the length.
std::size_t FormatFailureLine(char (&line)[48], std::uint16_t number, ErrorLocation where);

// The number of the last failed file operation; 0 when none is pending.
extern std::uint16_t PendingError;
// Its cause, where the host told it; a stop with that number says it in its words.
extern RunCause PendingCause;

// The names go into every line on standard error, the failure stop's included.
void RuntimeStart(ReportNames names);

// What a layer above the frame does on every way out, in the frame's order; the console
// registers it at its start. Until then the ways out have none.
struct ExitProcedure {
  // Before a failure line, which must stand on a row of its own and meet the shell's mode.
  void (*BeforeFailureLine)();
  // Last of all, after signals held back have acted; it may stop the program anew (a break
  // still pending), and then the exit steps run again.
  void (*Last)();
};
void SetExitProcedure(ExitProcedure procedure);

[[noreturn]] void StopProgram(std::uint8_t status);
[[noreturn]] void FailureStop(std::uint16_t number,
                              const std::source_location& where = std::source_location::current());
[[noreturn]] inline void FailureStop(RunError number,
                        const std::source_location& where = std::source_location::current()) {
  FailureStop(static_cast<std::uint16_t>(number), where);
}
// The failure stop for the few failures that the number alone does not explain: on
// standard error, own stands in place of the number's words.
[[noreturn]] void FailureStopSaying(std::uint16_t number, StopWords own,
                                    const std::source_location& where = std::source_location::current());
[[noreturn]] inline void FailureStopSaying(RunError number, StopWords own,
                                           const std::source_location& where = std::source_location::current()) {
  FailureStopSaying(static_cast<std::uint16_t>(number), own, where);
}

// These stand in every loop of the scan, so they are inline; only a failure costs a call.
inline void CheckPending(const std::source_location& where = std::source_location::current()) {
  if (PendingError != 0) FailureStop(PendingError, where);
}

// Checked arithmetic of the scan and the patch: 215 on overflow.
inline std::int32_t CheckedAdd(std::int32_t a, std::int32_t b,
                               const std::source_location& where = std::source_location::current()) {
  std::int32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) FailureStop(RunError::ArithmeticOverflow, where);
  return sum;
}
inline std::int32_t CheckedSub(std::int32_t a, std::int32_t b,
                               const std::source_location& where = std::source_location::current()) {
  std::int32_t difference;
  if (__builtin_sub_overflow(a, b, &difference)) FailureStop(RunError::ArithmeticOverflow, where);
  return difference;
}
inline std::int16_t CheckedAdd16(std::int16_t a, std::int16_t b,
                                 const std::source_location& where = std::source_location::current()) {
  std::int16_t sum;
  if (__builtin_add_overflow(a, b, &sum)) FailureStop(RunError::ArithmeticOverflow, where);
  return sum;
}

// 201 when index lies outside [low, high].
inline void IndexCheck(std::int32_t index, std::int32_t low, std::int32_t high,
                       const std::source_location& where = std::source_location::current()) {
  if (index < low || index > high) FailureStop(RunError::RangeCheck, where);
}

}  // namespace kelvano
