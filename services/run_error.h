// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The numbers a run can end with, as DOS has them: each host gives its own errors as these,
// and the frame stops with them. Under everything else, so that a host needs no more.
#pragma once

#include <cstdint>

#include "services/every_value.h"

namespace kelvano {

// Each is also the exit status (low 8 bits).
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
  WriteProtectedDisk = 150,  // 150 and up: a device failure, 150 plus DOS's critical-error code
  BadUnit = 151,
  DriveNotReady = 152,
  BadCommand = 153,
  DataError = 154,
  BadRequestLength = 155,
  SeekError = 156,
  BadMediaType = 157,
  SectorNotFound = 158,
  PrinterOutOfPaper = 159,
  WriteFault = 160,
  ReadFault = 161,
  GeneralFailure = 162,
  SharingViolation = 163,
  DivisionByZero = 200,
  RangeCheck = 201,
  HeapOverflow = 203,
  InvalidBlock = 204,
  ArithmeticOverflow = 215,
};

// Which of the causes that a number covers the host could tell apart, for words of their
// own; None where it could not. Each belongs to one number (NumberOfCause).
enum class RunCause : std::uint8_t {
  None = 0,
  ReadOnlyFile,    // the file's own permission or attribute forbids writing
  UnreadableFile,  // its permissions do not let the user read it
  Folder,          // a folder stands under the name
  OtherUsersFile,  // another user's file that this one may not change
  ReadOnlyMedium,  // the file system is mounted read-only
  OtherUsersLink,  // a link that another user put in a folder others can write: not followed
  NotAFile,        // a socket or a device stands under the name
  LinkLoop,        // links that lead round a loop, or through more than the system follows
};

constexpr bool IsRunCause(RunCause cause) {
  switch (cause) {
    case RunCause::None:
    case RunCause::ReadOnlyFile:
    case RunCause::UnreadableFile:
    case RunCause::Folder:
    case RunCause::OtherUsersFile:
    case RunCause::ReadOnlyMedium:
    case RunCause::OtherUsersLink:
    case RunCause::NotAFile:
    case RunCause::LinkLoop: return true;
  }
  return false;
}

// The number a cause comes with: access denied, but for a loop of links.
constexpr RunError NumberOfCause(RunCause cause) {
  if (cause == RunCause::None) return RunError::None;
  return cause == RunCause::LinkLoop ? RunError::FileNotFound : RunError::AccessDenied;
}
inline constexpr auto RunCauses = EveryValue<RunCause, IsRunCause>();

}  // namespace kelvano
