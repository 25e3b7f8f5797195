// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "services/dos_names.h"
#include "services/host_files.h"
#include "services/posix/syscalls.h"
#include "services/run_error.h"

namespace kelvano {

namespace posix {

const FileCalls RealFileCalls = {
    [](const char* path, int flags) { return ::open(path, flags); },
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
using posix::FileCall;

HostResult Failed(FileCall call) { return {0, posix::DosErrorOf(errno, call)}; }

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

// Which of the causes of access denied the file shows; the permission bits bind the
// user only where the system said EACCES.
RunCause DenialCause(int error, const std::string& path) {
  if (error == EROFS) return RunCause::ReadOnlyMedium;
  if (error == EISDIR) return RunCause::Folder;
  struct stat status;
  if (error != EACCES || ::lstat(path.c_str(), &status) != 0) return RunCause::None;
  if (S_ISDIR(status.st_mode)) return RunCause::Folder;
  if (status.st_uid != ::geteuid()) return RunCause::OtherUsersFile;
  if ((status.st_mode & S_IRUSR) == 0) return RunCause::UnreadableFile;
  if ((status.st_mode & S_IWUSR) == 0) return RunCause::ReadOnlyFile;
  return RunCause::None;
}

HostResult OpenFailed(const std::string& path) {
  const int error = errno;
  HostResult result = Failed(FileCall::Open);
  if (result.Error == static_cast<std::uint16_t>(RunError::AccessDenied)) result.Cause = DenialCause(error, path);
  return result;
}

// A link is followed where it is as safe as its folder: this user's own, the folder
// owner's, or in a folder that only its owner can write. Elsewhere another user may have
// put it there to lead this run, root's above all, to a file of this user's elsewhere (the
// kernel's protected_symlinks guards only sticky folders, and not everywhere).
bool MayFollow(uid_t linkOwner, const struct stat& folder) {
  return linkOwner == ::geteuid() || linkOwner == folder.st_uid || (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string Joined(const std::string& folder, const std::string& part) {
  return folder.empty() ? part : folder.ends_with('/') ? folder + part : folder + "/" + part;
}

// The parts of a path, in order; an absolute path's first part is "/".
std::deque<std::string> PartsOf(const std::string& path) {
  std::deque<std::string> parts;
  if (path.starts_with('/')) parts.push_back("/");
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at && path.compare(at, end - at, ".") != 0) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// What stands at one part of the path, looked at without following it.
struct PartSeen {
  bool Exists = false;
  struct stat Status {};
  std::string Target;  // a link's, empty when it could not be read
};

#if defined(O_PATH)
// Each part is looked at from the folder before it, through a descriptor that follows no
// link, so that a part swapped for a link between two looks is seen, not followed.
struct Folder {
  int Fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  // The root is not opened by itself but named with the next part ("/tmp"): qemu-user,
  // which the cross suites run under, takes "/" alone for its own folder of the target's
  // libraries.
  bool AtRoot = false;
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
  void ToRoot() {
    Close();
    AtRoot = true;
  }
  bool Status(struct stat& status) const { return AtRoot ? ::stat("/", &status) == 0 : ::fstat(Fd, &status) == 0; }
  int OpenPart(const std::string& part) const {
    return ::openat(AtRoot ? AT_FDCWD : Fd, (AtRoot ? "/" + part : part).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  }
  // Into the part just seen, a folder.
  void Enter(const std::string& part) {
    const int next = OpenPart(part);
    Close();
    Fd = next;
    AtRoot = false;
  }
  PartSeen Look(const std::string& part) const {
    PartSeen seen;
    const int fd = OpenPart(part);
    if (fd < 0) return seen;
    seen.Exists = ::fstat(fd, &seen.Status) == 0;
    char target[PATH_MAX];
    if (seen.Exists && S_ISLNK(seen.Status.st_mode)) {
      const ssize_t length = ::readlinkat(fd, "", target, sizeof target);
      if (length > 0 && length < PATH_MAX) seen.Target.assign(target, static_cast<std::size_t>(length));
    }
    ::close(fd);
    return seen;
  }
  std::string Path;  // the parts walked so far, as the open will name them
};
#else
// Without O_PATH (macOS, older BSDs) each part is looked at by its name from the start: a
// folder part swapped for a link between the look and the open goes unseen there, though
// the open's check below still finds the file changed.
struct Folder {
  bool Status(struct stat& status) const { return ::stat(Path.empty() ? "." : Path.c_str(), &status) == 0; }
  void ToRoot() {}
  void Enter(const std::string&) {}
  void Close() {}
  PartSeen Look(const std::string& part) const {
    PartSeen seen;
    const std::string path = Joined(Path, part);
    seen.Exists = ::lstat(path.c_str(), &seen.Status) == 0;
    char target[PATH_MAX];
    if (seen.Exists && S_ISLNK(seen.Status.st_mode)) {
      const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
      if (length > 0 && length < PATH_MAX) seen.Target.assign(target, static_cast<std::size_t>(length));
    }
    return seen;
  }
  std::string Path;
};
#endif

// As many links as the kernel follows in one path.
constexpr int MaxLinks = 40;

// The path with every link on it followed, folder parts included, each only where
// MayFollow lets it: a path of parts that are no links, and what its last part was. A part
// that is not there ends the walk; the open then says what is missing.
struct Walked {
  std::string Path;
  std::optional<struct stat> End;  // the file at the end, where it was there
};

HostResult WalkPath(const std::string& path, Walked& walked) {
  Folder folder;
  std::deque<std::string> rest = PartsOf(path);
  for (int links = 0; !rest.empty();) {
    const std::string part = rest.front();
    rest.pop_front();
    if (part == "/") {
      folder.ToRoot();
      folder.Path.assign(1, '/');
      continue;
    }
    const PartSeen seen = folder.Look(part);
    if (seen.Exists && S_ISLNK(seen.Status.st_mode)) {
      struct stat around;
      if (!folder.Status(around) || !MayFollow(seen.Status.st_uid, around))
        return {0, static_cast<std::uint16_t>(RunError::AccessDenied), RunCause::OtherUsersLink};
      if (++links > MaxLinks || seen.Target.empty()) {
        errno = seen.Target.empty() ? ENOENT : ELOOP;
        return Failed(FileCall::Open);
      }
      std::deque<std::string> target = PartsOf(seen.Target);
      rest.insert(rest.begin(), target.begin(), target.end());
      continue;
    }
    if (!seen.Exists || rest.empty()) {
      walked.Path = Joined(folder.Path, part);
      for (const std::string& after : rest) walked.Path = Joined(walked.Path, after);
      if (seen.Exists) walked.End = seen.Status;
      return {0, 0};
    }
    folder.Enter(part);
    folder.Path = Joined(folder.Path, part);
  }
  walked.Path = folder.Path.empty() ? "." : folder.Path;  // the path named a folder
  struct stat status;
  if (folder.Status(status)) walked.End = status;
  return {0, 0};
}

// Walks the path, then opens what the walk found, naming it by the walked path with
// O_NOFOLLOW. Where the open reached another file than the walk saw (a part swapped in
// between), or a link now stands at the end, it walks again.
HostResult OpenFollowingSafeLinks(const std::string& path, int flags) {
  for (int tries = 0; tries <= MaxLinks; ++tries) {
    Walked walked;
    if (const HostResult failed = WalkPath(path, walked); failed.Error != 0) return failed;
    const int fd = Calls.Open(walked.Path.c_str(), flags | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ELOOP || errno == EINTR) continue;
      return OpenFailed(walked.Path);
    }
    struct stat opened;
    if (walked.End && ::fstat(fd, &opened) == 0 && opened.st_dev == walked.End->st_dev &&
        opened.st_ino == walked.End->st_ino)
      return {fd, 0};
    ::close(fd);
  }
  errno = ELOOP;
  return Failed(FileCall::Open);
}

}  // namespace

HostResult HostOpenExisting(const char* name, FileAccess access) {
  if (access == FileAccess::ReadWrite) return OpenFollowingSafeLinks(ResolveDosName(name), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Without O_NONBLOCK a pipe with no writer holds the open forever; with it, its reads
  // find nothing, as a patch's scan of one does. A folder opens to read, as a file to write
  // does not (EISDIR); its reads would then fail with words that do not say it is a folder.
  const HostResult opened = OpenFollowingSafeLinks(ResolveDosName(name), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status;
  const int fd = static_cast<int>(opened.Value);
  if (opened.Error != 0) return opened;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) return opened;
  ::close(fd);
  return {0, static_cast<std::uint16_t>(RunError::AccessDenied), RunCause::Folder};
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
