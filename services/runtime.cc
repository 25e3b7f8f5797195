// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/runtime.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "services/host_runtime.h"
#include "services/host_signals.h"
#include "services/host_streams.h"
#include "services/host_terminal.h"

namespace kelvano {

std::uint16_t PendingError = 0;
RunCause PendingCause = RunCause::None;

namespace {

// 16 bits of FNV-1a over the file's own name, so the segment names the source file
// whatever folder the build ran in.
std::uint16_t SegmentOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : path) hash = (hash ^ c) * 16777619u;
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

ReportNames Names;

// Written before any fault can happen, so the handler only copies bytes.
char DivideFaultLine[48];
std::size_t DivideFaultLength = 0;

// Digits of value, most significant first, into to; the end of what was written.
char* PutDigits(char* to, unsigned value, unsigned base, int count) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (int i = count - 1; i >= 0; --i, value /= base) to[i] = Digits[value % base];
  return to + count;
}

// Decimal digits of number into digits, no heap and no locale; the text.
std::string_view Decimal(std::uint16_t number, char (&digits)[8]) {
  int count = 1;
  for (unsigned rest = number; rest >= 10; rest /= 10) ++count;
  return {digits, static_cast<std::size_t>(PutDigits(digits, number, 10, count) - digits)};
}

using Pieces = std::array<std::string_view, 6>;

// "access denied (error 5): the file is ...", or the same with words of its own; own words
// with no meaning of their own (AsItWas) are the number's, with own's advice first.
Pieces StopSentencePieces(std::uint16_t number, StopWords own, char (&digits)[8]) {
  const std::string_view decimal = Decimal(number, digits);
  const std::optional<StopWords> words = own.Meaning.empty() ? WordsOfThisHost(number) : own;
  if (!words) return {"error ", decimal, "", "", "", ""};
  return {words->Meaning, " (error ", decimal, "): ", own.Meaning.empty() ? own.Advice : "", words->Advice};
}

Pieces ReportLinePieces(std::string_view program, std::string_view file, std::string_view words) {
  return {program, ": ", file, file.empty() ? "" : ": ", words, ""};
}

// The line on standard error after a failure line, written in pieces: the heap may be what
// failed, and the divide fault's handler may only make async-signal-safe calls.
void WriteStopReport(std::uint16_t number, StopWords own) {
  char digits[8];
  for (const std::string_view piece : ReportLinePieces(Names.Program, Names.File, {}))
    HostWriteStandardError(piece.data(), piece.size());
  for (const std::string_view piece : StopSentencePieces(number, own, digits))
    HostWriteStandardError(piece.data(), piece.size());
  HostWriteStandardError("\n", 1);
}

// What a fault of the program's own says before it ends the run (SayOnFault).
StopWords FaultWords{};

void WriteFaultWords() {
  for (const std::string_view piece : ReportLinePieces(Names.Program, Names.File, FaultWords.Meaning))
    HostWriteStandardError(piece.data(), piece.size());
  HostWriteStandardError(": ", 2);
  HostWriteStandardError(FaultWords.Advice.data(), FaultWords.Advice.size());
  HostWriteStandardError("\n", 1);
}

// A divide fault cannot return to the faulting instruction, so this handler has to end
// the run itself, with async-signal-safe calls only.
void OnDivideFault() {
  HostTerminalRestore();
  HostWriteStandardOutput(DivideFaultLine, DivideFaultLength);
  WriteStopReport(static_cast<std::uint16_t>(RunError::DivisionByZero), {});
  if (!FaultWords.Meaning.empty()) WriteFaultWords();
  std::_Exit(static_cast<int>(RunError::DivisionByZero));
}

// The console's, once it has started.
ExitProcedure Registered;

struct FailureReport {
  char line[48];
  std::size_t length;
  std::uint16_t number;
  StopWords own;
};

// What became of the file is said before anything else can end the run: the failure line
// on a row of its own and its words, with the terminal given back first so that they meet
// the shell's own mode. Only then does a signal that waited while the patch went in act,
// and a break still pending wins over this stop's status.
[[noreturn]] void ExitSteps(std::uint8_t status, const FailureReport* failure) {
  if (failure != nullptr) {
    if (Registered.BeforeFailureLine != nullptr) Registered.BeforeFailureLine();
    HostWriteStandardOutput(failure->line, failure->length);
    WriteStopReport(failure->number, failure->own);
  }
  HostReleaseEndingSignals();
  if (Registered.Last != nullptr) Registered.Last();
  std::_Exit(status);
}

[[noreturn]] void StopWithFailure(std::uint16_t number, StopWords own,
                                  const std::source_location& where) {
  if (own.Meaning.empty() && own.Advice.empty() && number == PendingError && PendingCause != RunCause::None)
    own = WordsOfThisHost(number, PendingCause).value_or(StopWords{});
  FailureReport failure{};
  failure.length = FormatFailureLine(failure.line, number, LocationOf(where));
  failure.number = number;
  failure.own = own;
  ExitSteps(static_cast<std::uint8_t>(number & 0xFFu), &failure);
}

// Any allocation that finds no room ends here, before a C++ exception could be made.
void OnNoMemory() { FailureStop(RunError::HeapOverflow); }

void StopOnBreak() { StopProgram(BreakExitStatus); }

}  // namespace

ErrorLocation LocationOf(const std::source_location& where) {
  return {SegmentOf(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

namespace {

char* PutText(char* to, std::string_view text) { return std::copy(text.begin(), text.end(), to); }

}  // namespace

// By hand rather than through printf, which not every host's library has.
std::size_t FormatFailureLine(char (&line)[48], std::uint16_t number, ErrorLocation where) {
  char* end = PutText(line, "Runtime error ");
  end = PutDigits(end, number & 0xFFu, 10, 3);
  end = PutText(end, " at ");
  end = PutDigits(end, where.Segment, 16, 4);
  end = PutText(end, ":");
  end = PutDigits(end, where.Offset, 16, 4);
  end = PutText(end, ".\r\n");
  return static_cast<std::size_t>(end - line);
}

std::string FailureLine(std::uint16_t number, ErrorLocation where) {
  char line[48];
  return std::string(line, FormatFailureLine(line, number, where));
}

std::string StopSentence(std::uint16_t number, StopWords own) {
  char digits[8];
  std::string text;
  for (const std::string_view piece : StopSentencePieces(number, own, digits)) text += piece;
  return text;
}

std::string ReportLine(std::string_view program, std::string_view file, std::string_view words) {
  std::string line;
  for (const std::string_view piece : ReportLinePieces(program, file, words)) line += piece;
  return line + '\n';
}

bool WriteStandardOutput(std::string_view text) { return HostWriteStandardOutput(text.data(), text.size()); }
void WriteStandardError(std::string_view text) { HostWriteStandardError(text.data(), text.size()); }

void SayOnFault(StopWords words) {
  HostSayOnFault(nullptr);
  FaultWords = words;
  if (!words.Meaning.empty()) HostSayOnFault(WriteFaultWords);
}

void RuntimeStart(ReportNames names) {
  Names = names;
  std::set_new_handler(OnNoMemory);
  DivideFaultLength = FormatFailureLine(DivideFaultLine, static_cast<std::uint16_t>(RunError::DivisionByZero),
                                        LocationOf(std::source_location::current()));
  // A write past the file-size limit must fail and report, not kill the run; so must a
  // failure line sent into a closed pipe.
  HostRuntimeStart({.DivideFault = OnDivideFault, .Break = StopOnBreak, .Failure = FailureStop});
}

void SetExitProcedure(ExitProcedure procedure) { Registered = procedure; }

void StopProgram(std::uint8_t status) { ExitSteps(status, nullptr); }

// Out of line: copied into each of the many checks, it made the optimised link several
// times slower for nothing, as a stop runs once.
[[gnu::noinline]] void FailureStop(std::uint16_t number, const std::source_location& where) {
  StopWithFailure(number, {}, where);
}

void FailureStopSaying(std::uint16_t number, StopWords own, const std::source_location& where) {
  StopWithFailure(number, own, where);
}

}  // namespace kelvano
