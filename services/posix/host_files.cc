// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "services/dos_names.h"
#include "services/host_files.h"
#include "services/posix/path_walk.h"
#include "services/posix/syscalls.h"
#include "services/run_error.h"

namespace kelvano {

namespace posix {

const FileCalls RealFileCalls = {
    [](int folder, const char* path, int flags) { return ::openat(folder, path, flags); },
    ::fstat, ::lseek, ::read, ::write, ::close,
#if defined(__APPLE__)
    ::fsync,  // no fdatasync there
#else
    ::fdatasync,
#endif
    ::ftruncate,
    [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); },
    [](int fd) {
#if defined(F_OFD_SETLK)
      // Of the open file, not of the process: closing the scan's descriptor, as a
      // classic record lock would have it, does not let it go.
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      return ::fcntl(fd, F_OFD_SETLK, &whole);
#else
      (void)fd;
      errno = ENOLCK;
      return -1;
#endif
    },
};
FileCalls Calls = RealFileCalls;

// The host's errors by the number each stands for; EIO, EWOULDBLOCK and any error not
// listed depend on the call.
constexpr struct {
  int Error;
  RunError Number;
} HostErrors[] = {
    {ENOENT, RunError::FileNotFound},   {ENOTDIR, RunError::PathNotFound},
    {EMFILE, RunError::TooManyOpenFiles}, {ENFILE, RunError::TooManyOpenFiles},
    {EACCES, RunError::AccessDenied},   {EPERM, RunError::AccessDenied},
    {EROFS, RunError::AccessDenied},    {EISDIR, RunError::AccessDenied},
    {ETXTBSY, RunError::AccessDenied},  {EBADF, RunError::InvalidHandle},
    {ENOSPC, RunError::DiskWriteError}, {EFBIG, RunError::DiskWriteError},
    {EDQUOT, RunError::DiskWriteError},
};

std::uint16_t DosErrorOf(int error, FileCall call) {
  RunError number = RunError::GeneralFailure;
  for (const auto& known : HostErrors)
    if (known.Error == error) number = known.Number;
  const bool locking = call == FileCall::Lock || call == FileCall::RecordLock;
  if ((error == EWOULDBLOCK || error == EAGAIN || error == EACCES) && locking)
    number = RunError::AccessDenied;  // another holder
  if (error == EIO && call == FileCall::Read) number = RunError::ReadFault;
  if (error == EIO && (call == FileCall::Write || call == FileCall::Flush)) number = RunError::WriteFault;
  return static_cast<std::uint16_t>(number);
}

}  // namespace posix

namespace {

using posix::Calls;
using posix::Failed;
using posix::FileCall;

// Case matters on this host but not to the game's folder conventions.
std::string ResolveDosName(const char* name) {
  const std::string_view wanted(name);
  struct stat status;
  if (wanted.empty() || wanted.find('/') != std::string_view::npos || lstat(name, &status) == 0)
    return std::string(wanted);
  DIR* folder = opendir(".");
  if (folder == nullptr) return std::string(wanted);
  std::string match;
  bool found = false;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view candidate(entry->d_name);
    if (SameDosName(candidate, wanted) && (!found || candidate < match)) {
      match = candidate;
      found = true;
    }
  }
  closedir(folder);
  return found ? match : std::string(wanted);
}

}  // namespace

// Only a regular file is the game's. Without O_NONBLOCK a pipe with no writer would hold
// the open forever. A folder opens to read, as a file to write does not (EISDIR), and its
// reads would fail with words that do not say it is a folder; a pipe or a device would
// read as empty, or as a whole disk that a patch might then be written into.
HostResult HostOpenExisting(const char* name, FileAccess access) {
  const int mode = access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
  const HostResult opened = posix::OpenFollowingSafeLinks(ResolveDosName(name), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status;
  const int fd = static_cast<int>(opened.Value);
  if (opened.Error != 0) return opened;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode)) return opened;
  ::close(fd);
  return {0, static_cast<std::uint16_t>(RunError::AccessDenied), S_ISDIR(status.st_mode) ? RunCause::Folder : RunCause::NotAFile};
}

HostResult HostFileSize(int handle) {
  struct stat status;
  if (Calls.Fstat(handle, &status) != 0) return Failed(FileCall::Length);
  return {static_cast<std::int64_t>(status.st_size), 0};
}

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

HostResult HostIdentify(int handle, HostFileId& id) {
  struct stat status;
  if (Calls.Fstat(handle, &status) != 0) return Failed(FileCall::Length);
#if defined(__APPLE__)
  const struct timespec modified = status.st_mtimespec, changed = status.st_ctimespec;
#else
  const struct timespec modified = status.st_mtim, changed = status.st_ctim;
#endif
  id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
        static_cast<std::int64_t>(status.st_size), Nanoseconds(modified), Nanoseconds(changed)};
  return {0, 0};
}

HostResult HostSeek(int handle, std::int64_t offset) {
  const off_t position = Calls.Lseek(handle, static_cast<off_t>(offset), SEEK_SET);
  if (position < 0) return Failed(FileCall::Seek);
  return {static_cast<std::int64_t>(position), 0};
}

HostResult HostRead(int handle, void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t got = Calls.Read(handle, buffer, count);
    if (got >= 0) return {got, 0};
    if (errno != EINTR) return Failed(FileCall::Read);
  }
}

// A write that fails wrote nothing here: what landed, it reports as a short write.
HostResult HostWrite(int handle, const void* bytes, std::size_t count) {
  for (;;) {
    const ssize_t written = Calls.Write(handle, bytes, count);
    if (written >= 0) return {written, 0};
    if (errno != EINTR) return Failed(FileCall::Write);
  }
}

HostResult HostClose(int handle) {
  // After EINTR the descriptor is gone on Linux; closing again could close another file.
  if (Calls.Close(handle) != 0 && errno != EINTR) return Failed(FileCall::Close);
  return {0, 0};
}

HostResult HostFlush(int handle) {
  for (;;) {
    if (Calls.Flush(handle) == 0) return {0, 0};
    if (errno == EINVAL) return {0, 0};  // nothing to flush to: a pipe, a special file system
    if (errno != EINTR) return Failed(FileCall::Flush);
  }
}

HostResult HostSetSize(int handle, std::int64_t size) {
  for (;;) {
    if (Calls.SetSize(handle, static_cast<off_t>(size)) == 0) return {0, 0};
    if (errno != EINTR) return Failed(FileCall::SetSize);
  }
}

HostResult HostSetModified(int handle, std::int64_t modifiedNs) {
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(modifiedNs / 1'000'000'000), static_cast<long>(modifiedNs % 1'000'000'000)}};
  if (futimens(handle, times) == 0) return {0, 0};
  return Failed(FileCall::SetSize);
}

namespace {

bool NoLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP; }

// 0 locked, 1 no such lock on this file system, else the DOS number.
HostResult TryLock(int (*lock)(int), FileCall call, int handle) {
  for (;;) {
    if (lock(handle) == 0) return {0, 0};
    if (NoLocksHere(errno)) return {1, 0};
    if (errno != EINTR) return Failed(call);
  }
}

}  // namespace

// Some file systems (network ones, user-space ones) have record locks but no flock.
HostResult HostLockExclusive(int handle) {
  const HostResult whole = TryLock(Calls.Lock, FileCall::Lock, handle);
  if (whole.Error != 0 || whole.Value == 0) return whole;
  return TryLock(Calls.RecordLock, FileCall::RecordLock, handle);
}

std::uint16_t HostFindEntry(const char* name) {
  const std::string path = ResolveDosName(name);
  struct stat status;
  if (lstat(path.c_str(), &status) == 0) return 0;
  return posix::DosErrorOf(errno, FileCall::Open);
}

}  // namespace kelvano
