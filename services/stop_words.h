// The catalogue of the words a run stops with, as each host's users read them; the
// documents list the same. Apart from the frame, so that a change of wording rebuilds what
// says words, not the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "services/host_text.h"
#include "services/run_error.h"

namespace kelvano {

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

// The failures that the number alone does not explain, each in words of its own; each
// follows "KELVANO1: RB.EXE: " on standard error.
inline constexpr StopWords PartlyPatched = {"may be partly patched", "restore it from your backup"};
inline constexpr StopWords ChangedDuringScan = {
    "changed during the scan",
    "something else wrote to it while it was read; make sure nothing else uses it, then run again"};
inline constexpr StopWords AnotherPatcher = {"another program is patching it",
                                             "wait for the other program to finish, then run again"};
inline constexpr StopWords ChangedDuringPatch = {
    "another program changed it during the patch",
    "it was put back as it was; make sure nothing else uses it, then run again"};
inline constexpr StopWords PatchedByAnother = {
    "another program patched it meanwhile",
    "its whole patch is on the disk and was left as it is; restore the original first to patch it with this one"};
inline constexpr StopWords PatchedButNotClosed = {
    "patched, but closing it failed",
    "the whole patch is on the disk; the system reported an error at the end, so check the disk"};

}  // namespace kelvano
