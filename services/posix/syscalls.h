// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The system calls under the POSIX file host, one table, so tests can fail or count any
// of them. The shipped programs use the real ones.
#pragma once

#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

namespace kelvano::posix {

enum class FileCall { Open, Length, Seek, Read, Write, Close, Flush, SetSize, Lock, RecordLock };

struct FileCalls {
  int (*Open)(int folder, const char* path, int flags);  // as openat: path from the folder
  int (*Fstat)(int fd, struct stat* status);
  off_t (*Lseek)(int fd, off_t offset, int whence);
  ssize_t (*Read)(int fd, void* buffer, size_t count);
  ssize_t (*Write)(int fd, const void* bytes, size_t count);
  int (*Close)(int fd);
  int (*Flush)(int fd);
  int (*SetSize)(int fd, off_t size);
  int (*Lock)(int fd);        // exclusive, without waiting
  int (*RecordLock)(int fd);  // the same as a record lock of the whole file
};

extern const FileCalls RealFileCalls;
extern FileCalls Calls;

// The one table from host errors to DOS error numbers.
std::uint16_t DosErrorOf(int error, FileCall call);

}  // namespace kelvano::posix
