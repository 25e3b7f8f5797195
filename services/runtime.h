// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The program's frame: start, the pending-error check, the two ways out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "services/host_text.h"
#include "services/run_error.h"

namespace kelvano {

// Texts (messages, names) hold at most this many characters; a longer one is cut.
inline constexpr std::size_t MaxText = 255;

inline constexpr std::uint8_t BreakExitStatus = 255;
// Arguments the program does not take; no RunError is 1, so this tells them apart.
inline constexpr std::uint8_t RefusedArgumentsExitStatus = 1;

// The words of number as this host's users read them, from the catalogue
// (services/stop_words.h); none for a number without words. Compiled with the catalogue,
// so that the frame does not rebuild when a wording changes.
std::optional<StopWords> WordsOfThisHost(std::uint16_t number);
// The same for the cause of number that the host told apart (RunCause).
std::optional<StopWords> WordsOfThisHost(std::uint16_t number, RunCause cause);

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

// From now on a fault of the program's own (a bad memory access, say) writes
// "PROGRAM: FILE: meaning: advice" on standard error before it ends the run, where the
// host lets it; empty words stop that.
void SayOnFault(StopWords words);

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
