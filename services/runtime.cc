#include "services/runtime.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "services/console.h"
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

ReportNames Names;

// Written before any fault can happen, so the handler only copies bytes.
struct PreparedLine {
  char Text[256];
  std::size_t Length;
};
PreparedLine DivideFaultLine;
PreparedLine DivideFaultReport;

void Prepare(PreparedLine& prepared, const std::string& text) {
  prepared.Length = text.copy(prepared.Text, sizeof prepared.Text);
}

// A divide fault cannot return to the faulting instruction, so this handler has to end
// the run itself, with async-signal-safe calls only.
extern "C" void OnDivideFault(int) {
  HostTerminalRestore();
  HostWriteStandardOutput(DivideFaultLine.Text, DivideFaultLine.Length);
  HostWriteStandardError(DivideFaultReport.Text, DivideFaultReport.Length);
  std::_Exit(static_cast<int>(RunError::DivisionByZero));
}

// The terminal is given back first, so the lines after it meet the shell's own mode.
[[noreturn]] void ExitSteps(std::uint8_t status, const std::string* failureLine,
                            const std::string* report) {
  BreakCheck();  // closing the output: a break still pending wins over this stop
  ConsoleStop();
  if (failureLine != nullptr) HostWriteStandardOutput(failureLine->data(), failureLine->size());
  if (report != nullptr) HostWriteStandardError(report->data(), report->size());
  std::_Exit(status);
}

}  // namespace

ErrorLocation LocationOf(const std::source_location& where) {
  return {SegmentOf(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

std::string FailureLine(std::uint16_t number, ErrorLocation where) {
  char line[48];
  const int length = std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n",
                                   static_cast<unsigned>(number & 0xFFu),
                                   static_cast<unsigned>(where.Segment),
                                   static_cast<unsigned>(where.Offset));
  return std::string(line, static_cast<std::size_t>(length));
}

std::string StopSentence(std::uint16_t number) {
  const std::string code = "error " + std::to_string(number);
  const std::optional<StopWords> words = WordsFor(number);
  if (!words) return code;
  return std::string(words->Meaning) + " (" + code + "): " + std::string(words->Advice);
}

std::string ReportLine(std::string_view program, std::string_view file, std::string_view words) {
  std::string line(program);
  line += ": ";
  if (!file.empty()) {
    line += file;
    line += ": ";
  }
  line += words;
  line += '\n';
  return line;
}

void ReportOnStandardError(std::string_view words) {
  WriteStandardError(ReportLine(Names.Program, Names.File, words));
}

void WriteStandardOutput(std::string_view text) { HostWriteStandardOutput(text.data(), text.size()); }
void WriteStandardError(std::string_view text) { HostWriteStandardError(text.data(), text.size()); }

void RuntimeStart(ReportNames names) {
  Names = names;
  constexpr auto divideFault = static_cast<std::uint16_t>(RunError::DivisionByZero);
  Prepare(DivideFaultLine, FailureLine(divideFault, LocationOf(std::source_location::current())));
  Prepare(DivideFaultReport, ReportLine(Names.Program, Names.File, StopSentence(divideFault)));

  struct sigaction action {};
  action.sa_handler = OnDivideFault;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
  // A write past the file-size limit must fail and report, not kill the run; so must a
  // failure line sent into a closed pipe.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

void StopProgram(std::uint8_t status) { ExitSteps(status, nullptr, nullptr); }

// Out of line: copied into each of the many checks, its text building made the optimised
// link several times slower for nothing, as a stop runs once.
[[gnu::noinline]] void FailureStop(std::uint16_t number, const std::source_location& where) {
  const std::string line = FailureLine(number, LocationOf(where));
  const std::string report = ReportLine(Names.Program, Names.File, StopSentence(number));
  ExitSteps(static_cast<std::uint8_t>(number & 0xFFu), &line, &report);
}

}  // namespace kelvano
