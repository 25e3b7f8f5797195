// The program's frame: start, the pending-error check, the two ways out.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "services/run_error.h"

namespace kelvano {

inline constexpr std::uint8_t BreakExitStatus = 255;
// Arguments the program does not take; no RunError is 1, so this tells them apart.
inline constexpr std::uint8_t RefusedArgumentsExitStatus = 1;

// The systems a build can be for; each speaks to its users in its own terms.
enum class Host : std::uint8_t { Posix, Windows, Dos };

#if defined(_WIN32)
inline constexpr Host ThisHost = Host::Windows;
#elif defined(KELVANO_HOST_DOS)
inline constexpr Host ThisHost = Host::Dos;
#else
inline constexpr Host ThisHost = Host::Posix;
#endif

// One text as each host says it. An empty one says what the one before it says: Windows
// what POSIX says, DOS what Windows says.
struct HostText {
  std::string_view Posix;
  std::string_view Windows = {};
  std::string_view Dos = {};
};

// At compile time, so that a build carries its own host's texts only.
template <Host H>
consteval std::string_view TextFor(HostText text) {
  const std::string_view windows = text.Windows.empty() ? text.Posix : text.Windows;
  const std::string_view dos = text.Dos.empty() ? windows : text.Dos;
  if constexpr (H == Host::Windows) return windows;
  else if constexpr (H == Host::Dos) return dos;
  else return text.Posix;
}

// A stop in words: what the number is called, then what happened and what to do.
struct StopWords {
  std::string_view Meaning;
  std::string_view Advice;
};

template <Host H>
consteval StopWords Said(std::string_view meaning, HostText advice) {
  return {meaning, TextFor<H>(advice)};
}

constexpr std::string_view ProgramFaultAdvice = "a fault of this program; please report it";

// The words of every RunError as the host's users read them; none for a number outside
// the enum. A switch without a default, so -Wswitch names a number that has no words.
// POSIX never gives 150 to 159 or 163, so those are said in Windows and DOS terms.
template <Host H = ThisHost>
constexpr std::optional<StopWords> WordsFor(std::uint16_t number) {
  switch (static_cast<RunError>(number)) {
    case RunError::None: break;
    case RunError::FileNotFound:
      return Said<H>(
          "file not found",
          {"it is not there, or is a link that leads nowhere, or was moved or replaced during the "
           "run; make sure it is the game's file and that nothing else moves it, then run again",
           "it is not there, or was moved, renamed or replaced during the run; make sure it is the "
           "game's file and that nothing else moves it, then run again",
           "it is not there, or was deleted or renamed during the run; make sure it is the game's "
           "file, then run again"});
    case RunError::PathNotFound:
      return Said<H>(
          "path not found",
          {"something on the way to it, or to where a link of that name leads, is not a folder; run "
           "the program in the game's folder",
           "a folder on the way to it, or the drive, is missing; run the program in the game's "
           "folder",
           "a directory on the way to it, or the drive, is missing; run the program in the game's "
           "directory"});
    case RunError::TooManyOpenFiles:
      return Said<H>("too many open files",
                     {"the system had no file handle left for it; close other programs and run again",
                      {},
                      "DOS had no file handle left for it; set FILES=20 or more in CONFIG.SYS, restart the "
                      "PC, then run again"});
    case RunError::AccessDenied:
      return Said<H>(
          "access denied",
          {"the file is read-only, or is a folder; as a normal user, check its permissions",
           "the file is read-only, or is a folder, or your account may not change it; clear its "
           "read-only attribute (attrib -r RB.EXE), or copy the game to a folder of your own, then "
           "run again",
           "the file is read-only, or is a directory, or another program holds it; clear its "
           "read-only attribute (ATTRIB -R RB.EXE), then run again"});
    case RunError::InvalidHandle:
      return Said<H>("invalid handle",
                     {"the system lost the open file; run again, and report it if it happens again"});
    case RunError::DiskReadError:
      return Said<H>("disk read error",
                     {"the system gave fewer bytes than the file holds, and nothing was written; check "
                      "the disk or the network share, then run again"});
    case RunError::DiskWriteError:
      return Said<H>(
          "disk write error",
          {"the disk is full, a file-size limit was reached, or a write was cut short; make room, "
           "then run again",
           "the disk is full, a disk quota was reached, or a write was cut short; make room on the "
           "disk, then run again",
           "the disk is full, or a write was cut short; make room on the disk, then run again"});
    case RunError::FileNotAssigned: return Said<H>("file not assigned", {ProgramFaultAdvice});
    case RunError::FileNotOpen: return Said<H>("file not open", {ProgramFaultAdvice});
    case RunError::WriteProtectedDisk:
      return Said<H>(
          "write-protected disk",
          {"the disk or drive is write-protected; take the protection off, or copy the game to a "
           "drive that can be written, then run again",
           {},
           "the disk is write-protected; take the protection off (the tab of a floppy), or copy the "
           "game to a disk that can be written, then run again"});
    case RunError::BadUnit:
      return Said<H>("bad unit",
                     {"the system does not know the drive it is on; check the drive and its driver, "
                      "then run again"});
    case RunError::DriveNotReady:
      return Said<H>("drive not ready",
                     {"the drive is not ready; insert the disk or connect the drive again, then run again",
                      {},
                      "the drive is not ready; put the disk in and close the drive door, then run again"});
    case RunError::BadCommand:
      return Said<H>("bad command",
                     {"the drive's driver refused a request; check the drive and its driver, then "
                      "run again"});
    case RunError::DataError:
      return Said<H>("data error",
                     {"the disk gave back data that fails its check (a CRC error); check the disk with "
                      "chkdsk /f, copy the game to a sound disk, then run again",
                      {},
                      "the disk gave back data that fails its check (a CRC error); check the disk with "
                      "CHKDSK or SCANDISK, copy the game to a sound disk, then run again"});
    case RunError::BadRequestLength:
      return Said<H>("bad request length",
                     {"the drive's driver took a request as malformed; check the drive and "
                      "its driver, and report it if it happens again"});
    case RunError::SeekError:
      return Said<H>("seek error",
                     {"the drive could not find the place on the disk; check the disk, then run "
                      "again"});
    case RunError::BadMediaType:
      return Said<H>("bad media type",
                     {"the drive does not know the kind of disk in it; check the disk, then run "
                      "again"});
    case RunError::SectorNotFound:
      return Said<H>("sector not found",
                     {"a part of the disk could not be found; check the disk, copy the game to "
                      "a sound disk, then run again"});
    case RunError::PrinterOutOfPaper:
      return Said<H>("printer out of paper",
                     {"the name led to a printer, not to a file; make sure RB.EXE is the "
                      "game's file, then run again"});
    case RunError::WriteFault:
      return Said<H>("write fault", {"the device reported an error on a write; check the disk"});
    case RunError::ReadFault:
      return Said<H>("read fault", {"the device reported an error on a read; check the disk"});
    case RunError::GeneralFailure:
      return Said<H>("general failure",
                     {"the system reported an error this program does not expect; check the "
                      "disk and the file, then run again"});
    case RunError::SharingViolation:
      return Said<H>(
          "sharing violation",
          {"another program has the file open; close the game and any program that uses RB.EXE, "
           "then run again",
           {},
           "another program holds the file open (in another window, or over the network); end that "
           "program, then run again"});
    case RunError::DivisionByZero: return Said<H>("division by zero", {ProgramFaultAdvice});
    case RunError::RangeCheck:
      // The scan stops counting where its table ends, so no file can lead here.
      return Said<H>("index out of range", {ProgramFaultAdvice});
    case RunError::HeapOverflow:
      return Said<H>("heap overflow",
                     {"no memory was left, as under a tight ulimit -v; close other programs or raise the "
                      "limit, then run again",
                      "no memory was left; close other programs, then run again",
                      "less than 64 KB of memory was free; remove resident programs from AUTOEXEC.BAT and "
                      "CONFIG.SYS, or load them high, then run again"});
    case RunError::InvalidBlock: return Said<H>("invalid block", {ProgramFaultAdvice});
    case RunError::ArithmeticOverflow:
      return Said<H>("arithmetic overflow",
                     {"the file is 2 GiB or larger, far beyond the game's own; make sure it "
                      "is the game's RB.EXE"});
  }
  return std::nullopt;
}

// The same for any host, as the tests read them.
constexpr std::optional<StopWords> WordsFor(std::uint16_t number, Host host) {
  switch (host) {
    case Host::Posix: return WordsFor<Host::Posix>(number);
    case Host::Windows: return WordsFor<Host::Windows>(number);
    case Host::Dos: return WordsFor<Host::Dos>(number);
  }
  return std::nullopt;
}

static_assert(!WordsFor(RefusedArgumentsExitStatus) && !WordsFor(BreakExitStatus));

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
