#include "services/runtime.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <string_view>

#include "services/console.h"
#include "services/host_runtime.h"
#include "services/host_terminal.h"

namespace kelvano {

std::uint16_t PendingError = 0;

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

// Written before any fault can happen, so the handler only copies bytes.
char DivideFaultLine[64];
std::size_t DivideFaultLength = 0;

void WriteToStandardOutput(const char* text, std::size_t length) {
  HostWriteStandardOutput(text, length);
}

// A divide fault cannot return to the faulting instruction, so this handler has to end
// the run itself, with async-signal-safe calls only.
void OnDivideFault() {
  HostTerminalRestore();
  WriteToStandardOutput(DivideFaultLine, DivideFaultLength);
  std::_Exit(static_cast<int>(RunError::DivisionByZero));
}

struct FailureReport {
  char line[48];
  std::size_t length;
  std::string_view sentence;
};

[[noreturn]] void ExitSteps(std::uint8_t status, const FailureReport* failure) {
  // A stop while the patch went in (after it was put back, say): what waited acts now, and
  // cannot be shut out of the failure line's wait on a full standard output.
  ReleaseEndingSignals();
  BreakCheck();  // closing the output: a break still pending wins over this stop
  ConsoleStop();
  if (failure != nullptr) {
    WriteToStandardOutput(failure->line, failure->length);
    if (!failure->sentence.empty()) {
      HostWriteStandardError(failure->sentence.data(), failure->sentence.size());
      HostWriteStandardError("\n", 1);
    }
  }
  std::_Exit(status);
}

[[noreturn]] void StopWithFailure(std::uint16_t number, std::string_view sentence,
                                  const std::source_location& where) {
  FailureReport failure{};
  failure.length = FormatFailureLine(failure.line, number, LocationOf(where));
  failure.sentence = sentence;
  ExitSteps(static_cast<std::uint8_t>(number & 0xFFu), &failure);
}

// Any allocation that finds no room ends here, before a C++ exception could be made.
void OnNoMemory() { FailureStop(RunError::HeapOverflow); }

}  // namespace

ErrorLocation LocationOf(const std::source_location& where) {
  return {SegmentOf(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

namespace {

// Digits of value, most significant first, into to; the end of what was written.
char* PutDigits(char* to, unsigned value, unsigned base, int count) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (int i = count - 1; i >= 0; --i, value /= base) to[i] = Digits[value % base];
  return to + count;
}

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

void RuntimeStart() {
  std::set_new_handler(OnNoMemory);
  char divideFault[48];
  DivideFaultLength = FormatFailureLine(divideFault, static_cast<std::uint16_t>(RunError::DivisionByZero),
                                        LocationOf(std::source_location::current()));
  std::copy_n(divideFault, DivideFaultLength, DivideFaultLine);
  // A write past the file-size limit must fail and report, not kill the run; so must a
  // failure line sent into a closed pipe.
  HostRuntimeStart(OnDivideFault);
}

void StopProgram(std::uint8_t status) { ExitSteps(status, nullptr); }

void FailureStop(std::uint16_t number, const std::source_location& where) {
  StopWithFailure(number, {}, where);
}

void FailureStopSaying(std::uint16_t number, std::string_view sentence, const std::source_location& where) {
  StopWithFailure(number, sentence, where);
}

}  // namespace kelvano
