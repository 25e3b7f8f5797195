// The program's frame: start, the pending-error check, the two ways out.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace kelvano {

// The numbers a run can end with; each is also the exit status (low 8 bits).
enum class RunError : std::uint16_t {
  None = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  DiskReadError = 100,
  DiskWriteError = 101,
  FileNotAssigned = 102,
  FileNotOpen = 103,
  WriteFault = 160,
  ReadFault = 161,
  GeneralFailure = 162,
  DivisionByZero = 200,
  RangeCheck = 201,
  HeapOverflow = 203,
  InvalidBlock = 204,
  ArithmeticOverflow = 215,
};

inline constexpr std::uint8_t BreakExitStatus = 255;
// Arguments the program does not take; no RunError is 1, so this tells them apart.
inline constexpr std::uint8_t RefusedArgumentsExitStatus = 1;

// A stop in words: what the number is called, then what happened and what to do.
struct StopWords {
  std::string_view Meaning;
  std::string_view Advice;
};

// The words of every RunError; none for a number outside the enum. A switch without a
// default, so -Wswitch names a number that has no words.
constexpr std::optional<StopWords> WordsFor(std::uint16_t number) {
  switch (static_cast<RunError>(number)) {
    case RunError::None: break;
    case RunError::FileNotFound:
      return StopWords{"file not found",
                       "it is not there, or is a link that leads nowhere, or was moved or replaced "
                       "during the run; make sure it is the game's file and that nothing else "
                       "moves it, then run again"};
    case RunError::PathNotFound:
      return StopWords{"path not found",
                       "a folder on the way to it, or to where a link of that name leads, is "
                       "missing or is not a folder; run the program in the game's folder"};
    case RunError::TooManyOpenFiles:
      return StopWords{"too many open files",
                       "the system had no file handle left for it; close other programs and run "
                       "again"};
    case RunError::AccessDenied:
      return StopWords{"access denied", "the file is read-only, or is a folder; as a normal user, "
                                        "check its permissions"};
    case RunError::InvalidHandle:
      return StopWords{"invalid handle", "the system lost the open file; run again, and report "
                                         "it if it happens again"};
    case RunError::DiskReadError:
      return StopWords{"disk read error", "the system gave fewer bytes than the file holds, and "
                                          "nothing was written; check the disk or the network "
                                          "share, then run again"};
    case RunError::DiskWriteError:
      return StopWords{"disk write error", "the disk is full, a file-size limit was reached, or "
                                           "a write was cut short; make room, then run again"};
    case RunError::FileNotAssigned:
      return StopWords{"file not assigned", "a fault of this program; please report it"};
    case RunError::FileNotOpen:
      return StopWords{"file not open", "a fault of this program; please report it"};
    case RunError::WriteFault:
      return StopWords{"write fault", "the device reported an error on a write; check the disk"};
    case RunError::ReadFault:
      return StopWords{"read fault", "the device reported an error on a read; check the disk"};
    case RunError::GeneralFailure:
      return StopWords{"general failure",
                       "the system reported an error this program does not expect; check the "
                       "disk and the file, then run again"};
    case RunError::DivisionByZero:
      return StopWords{"division by zero", "a fault of this program; please report it"};
    case RunError::RangeCheck:
      return StopWords{"index out of range",
                       "the file holds far more joystick routines than the game's own; make "
                       "sure it is the game's RB.EXE"};
    case RunError::HeapOverflow:
      return StopWords{"heap overflow", "no memory was left, as under a tight ulimit -v; close "
                                        "other programs or raise the limit, then run again"};
    case RunError::InvalidBlock:
      return StopWords{"invalid block", "a fault of this program; please report it"};
    case RunError::ArithmeticOverflow:
      return StopWords{"arithmetic overflow", "the file is 2 GiB or larger, far beyond the "
                                              "game's own; make sure it is the game's RB.EXE"};
  }
  return std::nullopt;
}
static_assert(!WordsFor(RefusedArgumentsExitStatus) && !WordsFor(BreakExitStatus));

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

// The names go into every line on standard error, the failure stop's included.
void RuntimeStart(ReportNames names);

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
