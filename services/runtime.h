// The program's frame: start, the pending-error check, the two ways out.
#pragma once

#include <cstdint>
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

void RuntimeStart();

[[noreturn]] void StopProgram(std::uint8_t status);
[[noreturn]] void FailureStop(std::uint16_t number,
                              const std::source_location& where = std::source_location::current());
[[noreturn]] inline void FailureStop(RunError number,
                        const std::source_location& where = std::source_location::current()) {
  FailureStop(static_cast<std::uint16_t>(number), where);
}
// The failure stop for the few failures that the number alone does not explain: after the
// failure line, one sentence on standard error says what happened to RB.EXE.
[[noreturn]] void FailureStopSaying(std::uint16_t number, std::string_view sentence,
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
