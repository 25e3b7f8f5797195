// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The catalogue of the words a run stops with, as each host's users read them; the
// documents list the same. Apart from the frame, so that a change of wording rebuilds what
// says words, not the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "services/host_text.h"
#include "services/run_error.h"
#include "services/runtime.h"

namespace kelvano {

constexpr std::string_view ProgramFaultAdvice = "a fault of this program; please report it";
// On the page, RB.EXE is the chosen file's copy in memory, with no disk, folder or device
// under it: a failure that needs one cannot come from the file.
constexpr std::string_view PageFaultAdvice =
    "the page's copy of the file in memory failed, which should not happen; reload the page, choose the "
    "game's RB.EXE again, and report it if it happens again";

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
           "file, then run again", "the file chosen is not named RB.EXE (in any letter case); choose the game's RB.EXE"});
    case RunError::PathNotFound:
      return Said<H>(
          "path not found",
          {"something on the way to it, or to where a link of that name leads, is not a folder; run "
           "the program in the game's folder",
           "a folder on the way to it, or the drive, is missing; run the program in the game's "
           "folder",
           "a directory on the way to it, or the drive, is missing; run the program in the game's "
           "directory", PageFaultAdvice});
    case RunError::TooManyOpenFiles:
      return Said<H>("too many open files",
                     {"the system had no file handle left for it; close other programs and run again",
                      Same,
                      "DOS had no file handle left for it; set FILES=20 or more in CONFIG.SYS, restart the "
                      "PC, then run again", ProgramFaultAdvice});
    case RunError::AccessDenied:
      return Said<H>(
          "access denied",
          {"the file is read-only, or is a folder; as a normal user, check its permissions",
           "the file is read-only, or is a folder, or your account may not change it; clear its "
           "read-only attribute (attrib -r RB.EXE), or copy the game to a folder of your own, then "
           "run again",
           // DOSBox gives a file that the host does not let it write the read-only attribute,
           // which ATTRIB cannot clear there; these words hold on both, so nothing need tell
           // DOSBox from DOS.
           "the file is read-only, or is a directory, or another program holds it; clear its "
           "read-only attribute (ATTRIB -R RB.EXE; in DOSBox, make the file writable on the host), then "
           "run again", PageFaultAdvice});
    case RunError::InvalidHandle:
      return Said<H>("invalid handle",
                     {"the system lost the open file; run again, and report it if it happens again", Same, Same, ProgramFaultAdvice});
    case RunError::DiskReadError:
      return Said<H>("disk read error",
                     {"the system gave fewer bytes than the file holds, and nothing was written; check "
                      "the disk or the network share, then run again", Same, Same, PageFaultAdvice});
    case RunError::DiskWriteError:
      return Said<H>(
          "disk write error",
          {"the disk is full, a file-size limit was reached, or a write was cut short; make room, "
           "then run again",
           "the disk is full, a disk quota was reached, or a write was cut short; make room on the "
           "disk, then run again",
           "the disk is full, or a write was cut short; make room on the disk, then run again", PageFaultAdvice});
    case RunError::FileNotAssigned: return Said<H>("file not assigned", {ProgramFaultAdvice, Same, Same, Same});
    case RunError::FileNotOpen: return Said<H>("file not open", {ProgramFaultAdvice, Same, Same, Same});
    case RunError::WriteProtectedDisk:
      return Said<H>(
          "write-protected disk",
          {"the disk or drive is write-protected; take the protection off, or copy the game to a "
           "drive that can be written, then run again",
           Same,
           "the disk is write-protected; take the protection off (the tab of a floppy), or copy the "
           "game to a disk that can be written, then run again", PageFaultAdvice});
    case RunError::BadUnit:
      return Said<H>("bad unit",
                     {"the system does not know the drive it is on; check the drive and its driver, "
                      "then run again", Same, Same, PageFaultAdvice});
    case RunError::DriveNotReady:
      return Said<H>("drive not ready",
                     {"the drive is not ready; insert the disk or connect the drive again, then run again",
                      Same,
                      "the drive is not ready; put the disk in and close the drive door, then run again", PageFaultAdvice});
    case RunError::BadCommand:
      return Said<H>("bad command",
                     {"the drive's driver refused a request; check the drive and its driver, then "
                      "run again", Same, Same, PageFaultAdvice});
    case RunError::DataError:
      return Said<H>("data error",
                     {"the disk gave back data that fails its check (a CRC error); check the disk with "
                      "chkdsk /f, copy the game to a sound disk, then run again",
                      Same,
                      "the disk gave back data that fails its check (a CRC error); check the disk with "
                      "CHKDSK or SCANDISK, copy the game to a sound disk, then run again", PageFaultAdvice});
    case RunError::BadRequestLength:
      return Said<H>("bad request length",
                     {"the drive's driver took a request as malformed; check the drive and "
                      "its driver, and report it if it happens again", Same, Same, PageFaultAdvice});
    case RunError::SeekError:
      return Said<H>("seek error",
                     {"the drive could not find the place on the disk; check the disk, then run "
                      "again", Same, Same, PageFaultAdvice});
    case RunError::BadMediaType:
      return Said<H>("bad media type",
                     {"the drive does not know the kind of disk in it; check the disk, then run "
                      "again", Same, Same, PageFaultAdvice});
    case RunError::SectorNotFound:
      return Said<H>("sector not found",
                     {"a part of the disk could not be found; check the disk, copy the game to "
                      "a sound disk, then run again", Same, Same, PageFaultAdvice});
    case RunError::PrinterOutOfPaper:
      return Said<H>("printer out of paper",
                     {"the name led to a printer, not to a file; make sure RB.EXE is the "
                      "game's file, then run again", Same, Same, PageFaultAdvice});
    case RunError::WriteFault:
      return Said<H>("write fault", {"the device reported an error on a write; check the disk", Same, Same, PageFaultAdvice});
    case RunError::ReadFault:
      return Said<H>("read fault", {"the device reported an error on a read; check the disk", Same, Same, PageFaultAdvice});
    case RunError::GeneralFailure:
      return Said<H>("general failure",
                     {"the system reported an error this program does not expect; check the "
                      "disk and the file, then run again", Same, Same, PageFaultAdvice});
    case RunError::SharingViolation:
      return Said<H>(
          "sharing violation",
          {"another program has the file open; close the game and any program that uses RB.EXE, "
           "then run again",
           Same,
           "another program holds the file open (in another window, or over the network); end that "
           "program, then run again", PageFaultAdvice});
    case RunError::DivisionByZero: return Said<H>("division by zero", {ProgramFaultAdvice, Same, Same, Same});
    case RunError::RangeCheck:
      // The scan stops counting where its table ends, so no file can lead here.
      return Said<H>("index out of range", {ProgramFaultAdvice, Same, Same, Same});
    case RunError::HeapOverflow:
      return Said<H>("heap overflow",
                     {"no memory was left, as under a tight ulimit -v; close other programs or raise the "
                      "limit, then run again",
                      "no memory was left; close other programs, then run again",
                      "less than 64 KB of memory was free; remove resident programs from AUTOEXEC.BAT and "
                      "CONFIG.SYS, or load them high, then run again", "the browser gave the page no more memory; close other tabs, then choose the file again"});
    case RunError::InvalidBlock: return Said<H>("invalid block", {ProgramFaultAdvice, Same, Same, Same});
    case RunError::ArithmeticOverflow:
      return Said<H>("arithmetic overflow",
                     {"the file is 2 GiB or larger, far beyond the game's own; make sure it "
                      "is the game's RB.EXE", Same, Same, Same});
  }
  return std::nullopt;
}

// The same for any host, as the tests read them.
constexpr std::optional<StopWords> WordsFor(std::uint16_t number, Host host) {
  switch (host) {
    case Host::Posix: return WordsFor<Host::Posix>(number);
    case Host::Windows: return WordsFor<Host::Windows>(number);
    case Host::Dos: return WordsFor<Host::Dos>(number);
    case Host::Web: return WordsFor<Host::Web>(number);
  }
  return std::nullopt;
}

// The words of a number for the cause that the host told apart (RunCause): the number's
// own name, and advice for that cause alone; the number's words where a cause has none.
// The DOS host and the page tell none apart, so they always have the number's words.
template <Host H = ThisHost>
constexpr std::optional<StopWords> WordsForCause(std::uint16_t number, RunCause cause) {
  if constexpr (H == Host::Dos || H == Host::Web) return WordsFor<H>(number);
  if (static_cast<RunError>(number) != NumberOfCause(cause)) return WordsFor<H>(number);
  switch (cause) {
    case RunCause::None: break;
    case RunCause::ReadOnlyFile:
      return Said<H>("access denied",
                     {"the file is read-only; make it writable (chmod u+w RB.EXE, or rb.exe if so named), "
                      "then run again",
                      "the file has the read-only attribute; clear it (attrib -r RB.EXE), then run again", Same, PageFaultAdvice});
    case RunCause::UnreadableFile:
      return Said<H>("access denied",
                     {"the file's permissions do not let you read it; make it readable and writable "
                      "(chmod u+rw RB.EXE, or rb.exe if so named), then run again", Same, Same, PageFaultAdvice});
    case RunCause::Folder:
      return Said<H>("access denied",
                     {"RB.EXE here is a folder, not the game's file; run the program in the game's folder", Same, Same, PageFaultAdvice});
    case RunCause::OtherUsersFile:
      return Said<H>("access denied",
                     {"the file belongs to another user and you may not change it; run the program as "
                      "that user, or copy the game to a folder of your own, then run again",
                      "your account may not change the file (its security settings deny it); copy the "
                      "game to a folder of your own, or run the program from an account that may, then "
                      "run again", Same, PageFaultAdvice});
    case RunCause::ReadOnlyMedium:
      return Said<H>("access denied",
                     {"the file system it is on is mounted read-only; mount it for writing, or copy the "
                      "game to a disk that can be written, then run again", Same, Same, PageFaultAdvice});
    case RunCause::OtherUsersLink:
      return Said<H>("access denied",
                     {"it is a symbolic link that another user put in a folder that others can write, "
                      "so it was not followed; put the game's file itself there, then run again", Same, Same, PageFaultAdvice});
    case RunCause::NotAFile:
      return Said<H>("access denied",
                     {"RB.EXE here is a socket, a pipe or a device, not the game's file; run the program in "
                      "the game's folder", Same, Same, PageFaultAdvice});
    case RunCause::LinkLoop:
      return Said<H>("file not found",
                     {"RB.EXE is a symbolic link that leads round a loop of links, or through more than 40 of "
                      "them, to no file; make it the game's file, or a link straight to it, then run again",
                      Same, Same, PageFaultAdvice});
  }
  return WordsFor<H>(number);
}

constexpr std::optional<StopWords> WordsForCause(std::uint16_t number, RunCause cause, Host host) {
  switch (host) {
    case Host::Posix: return WordsForCause<Host::Posix>(number, cause);
    case Host::Windows: return WordsForCause<Host::Windows>(number, cause);
    case Host::Dos: return WordsForCause<Host::Dos>(number, cause);
    case Host::Web: return WordsForCause<Host::Web>(number, cause);
  }
  return std::nullopt;
}

// The failures that the number alone does not explain, each in words of its own; each
// follows "KELVANO1: RB.EXE: " on standard error.
inline constexpr StopWords PartlyPatched = {"may be partly patched", "restore it from your backup (RB.BAK)"};
inline constexpr StopWords ChangedDuringScan = {
    "changed during the scan",
    "something else wrote to it while it was read; make sure nothing else uses it, then run again"};
// Only a write moves the size; the content's time moves with a write, or when set.
inline constexpr StopWords WrittenOrTouchedDuringScan = {
    "changed during the scan",
    "something wrote to it or set its times while it was read; nothing was written; make sure nothing "
    "else uses it, then run again"};
// Its size and content time as they were: a rename, a new link, new attributes, or a write
// whose time was set back after it.
inline constexpr StopWords RenamedDuringScan = {
    "changed during the scan",
    "its size and modification time are as the scan found them, but its name, links or attributes "
    "changed, or it was written and its time set back; nothing was written; make sure nothing else "
    "uses it, then run again"};
inline constexpr StopWords ReplacedDuringScan = {
    "replaced during the scan",
    "the name RB.EXE led to another file after the scan (moved, replaced or linked elsewhere); nothing "
    "was written; make sure nothing else uses it, then run again"};
inline constexpr StopWords PastTwoGiB = {
    "arithmetic overflow",
    "the patch would end past 2 GiB, far beyond the game's own size; nothing was written; make sure it "
    "is the game's RB.EXE"};
// The table was written; it went back out again, as it may not be what is on the disk.
inline constexpr StopWords ReadBackFailed = {
    "the patch could not be read back",
    "the system gave fewer bytes than were written, or none, so it was put back as it was; check the "
    "disk or the network share, then run again"};
inline constexpr StopWords AnotherPatcher = {"another program is patching it",
                                             "wait for the other program to finish, then run again"};
inline constexpr StopWords ChangedDuringPatch = {
    "another program changed it during the patch",
    "it was put back as it was; make sure nothing else uses it, then run again"};
// Put back, and read again: another program wrote to it once more.
inline constexpr StopWords WrittenAgainDuringPatch = {
    "another program changed it during the patch",
    "it was put back, but something wrote to it again, so it is not as it was; --check says what it "
    "holds now; make sure nothing else uses it, then run again"};
inline constexpr StopWords PatchedByAnother = {
    "another program patched it meanwhile",
    "its whole patch is on the disk and was left as it is; restore your backup (RB.BAK) first to patch it "
    "with this one"};
inline constexpr StopWords PatchedThenFaulted = {
    "patched, but the program failed before it could say so",
    "the whole patch is on the disk; the program then ended on a fault of its own; please report it"};
inline constexpr StopWords PatchedButNotClosed = {
    "patched, but closing it failed",
    "the whole patch is on the disk; the system reported an error at the end, so check the disk"};

// A failure that left it as it was, a write put back whole or one that took no byte: the
// number's own words, with this said before their advice.
inline constexpr StopWords AsItWas = {"", "it is as it was; "};

// Every one of them: words added above belong here too, or the documents' check cannot see
// them.
inline constexpr StopWords OwnStopWords[] = {
    PartlyPatched,  ChangedDuringScan, WrittenOrTouchedDuringScan, RenamedDuringScan, ReplacedDuringScan,
    PastTwoGiB,     ReadBackFailed,    AnotherPatcher,             ChangedDuringPatch, PatchedByAnother,
    PatchedButNotClosed, PatchedThenFaulted, WrittenAgainDuringPatch};

// The statuses that end a run without words after them; every other status has its words
// above. A status of an option of its own belongs here, so that the documents may list it.
inline constexpr std::uint8_t StatusesWithoutWords[] = {0, RefusedArgumentsExitStatus, BreakExitStatus};

// What --help or --version says on standard error when standard output took not all of it.
inline constexpr std::string_view CannotWriteOutput = "cannot write to standard output";

// The one name of the backup, and the commands that make it and put it back, in each
// host's shell.
inline constexpr std::string_view BackupName = "RB.BAK";
// host's shell; on the page, what its user does with the copies it offers.
inline constexpr HostText MakeBackup = {"cp RB.EXE RB.BAK", "copy RB.EXE RB.BAK", "COPY RB.EXE RB.BAK",
                                        "keep the RB.BAK that the page offers"};
inline constexpr HostText RestoreBackup = {"cp RB.BAK RB.EXE", "copy RB.BAK RB.EXE", "COPY RB.BAK RB.EXE",
                                           "copy RB.BAK over the game's RB.EXE"};

static_assert(!WordsFor(RefusedArgumentsExitStatus) && !WordsFor(BreakExitStatus));

}  // namespace kelvano
