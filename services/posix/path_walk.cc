// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/posix/path_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <string_view>

#include "services/run_error.h"

namespace kelvano::posix {

namespace {

// Which of the causes of access denied the file shows; the permission bits bind the
// user only where the system said EACCES.
RunCause DenialCause(int error, int folder, const std::string& part) {
  if (error == EROFS) return RunCause::ReadOnlyMedium;
  if (error == EISDIR) return RunCause::Folder;
  struct stat status;
  if (error != EACCES || ::fstatat(folder, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return RunCause::None;
  if (S_ISDIR(status.st_mode)) return RunCause::Folder;
  if (status.st_uid != ::geteuid()) return RunCause::OtherUsersFile;
  if ((status.st_mode & S_IRUSR) == 0) return RunCause::UnreadableFile;
  if ((status.st_mode & S_IWUSR) == 0) return RunCause::ReadOnlyFile;
  return RunCause::None;
}

HostResult Refused(RunCause cause) { return {0, static_cast<std::uint16_t>(NumberOfCause(cause)), cause}; }

HostResult OpenFailed(int folder, const std::string& part) {
  const int error = errno;
  struct stat status;
  // A socket or a device without its driver cannot be opened as a file at all.
  if ((error == ENXIO || error == EOPNOTSUPP || error == ENODEV) &&
      ::fstatat(folder, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode))
    return Refused(RunCause::NotAFile);
  HostResult result = Failed(FileCall::Open);
  if (result.Error == static_cast<std::uint16_t>(RunError::AccessDenied)) result.Cause = DenialCause(error, folder, part);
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
  // The folder to open a part from, as a descriptor of the walk's own (AT_FDCWD at the
  // root), and the part's name from there.
  // A folder that could not be opened (one this user may not enter) is named as before.
  int Descriptor() const { return AtRoot || Fd < 0 ? AT_FDCWD : ::fcntl(Fd, F_DUPFD_CLOEXEC, 0); }
  std::string NameOf(const std::string& part) const { return AtRoot ? "/" + part : Fd < 0 ? Joined(Path, part) : part; }
  int OpenPart(const std::string& part) const {
    return ::openat(AtRoot ? AT_FDCWD : Fd, NameOf(part).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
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
  int Descriptor() const { return AT_FDCWD; }
  std::string NameOf(const std::string& part) const { return Joined(Path, part); }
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
// MayFollow lets it: the folder reached, held open, the name of what is left from there
// (its last part, or a part that is not there and what follows it), and what its last
// part was. A part that is not there ends the walk; the open then says what is missing.
// Never one joined string: a chain of links may make that longer than any path the
// system takes, where the kernel itself would open it.
struct Walked {
  int Folder = AT_FDCWD;
  std::string Name;
  std::optional<struct stat> End;  // the file at the end, where it was there
  Walked() = default;
  Walked(const Walked&) = delete;
  Walked& operator=(const Walked&) = delete;
  ~Walked() {
    if (Folder >= 0) ::close(Folder);
  }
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
      if (++links > MaxLinks) return Refused(RunCause::LinkLoop);
      if (seen.Target.empty()) {
        errno = ENOENT;
        return Failed(FileCall::Open);
      }
      std::deque<std::string> target = PartsOf(seen.Target);
      rest.insert(rest.begin(), target.begin(), target.end());
      continue;
    }
    if (!seen.Exists || rest.empty()) {
      walked.Folder = folder.Descriptor();
      walked.Name = folder.NameOf(part);
      for (const std::string& after : rest) walked.Name = Joined(walked.Name, after);
      if (seen.Exists) walked.End = seen.Status;
      return {0, 0};
    }
    folder.Enter(part);
    folder.Path = Joined(folder.Path, part);
  }
  // The path named a folder.
  walked.Folder = folder.Descriptor();
  walked.Name = folder.Path.empty() ? "." : folder.NameOf(".");
  struct stat status;
  if (folder.Status(status)) walked.End = status;
  return {0, 0};
}

// Walks the path, then opens what the walk found, naming it by the walked path with
// O_NOFOLLOW. Where the open reached another file than the walk saw (a part swapped in
// between), or a link now stands at the end, it walks again.
}  // namespace

HostResult OpenFollowingSafeLinks(const std::string& path, int flags) {
  for (int tries = 0; tries <= MaxLinks; ++tries) {
    Walked walked;
    if (const HostResult failed = WalkPath(path, walked); failed.Error != 0) return failed;
    const int fd = Calls.Open(walked.Folder, walked.Name.c_str(), flags | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ELOOP || errno == EINTR) continue;
      return OpenFailed(walked.Folder, walked.Name);
    }
    struct stat opened;
    if (walked.End && ::fstat(fd, &opened) == 0 && opened.st_dev == walked.End->st_dev &&
        opened.st_ino == walked.End->st_ino)
      return {fd, 0};
    ::close(fd);
  }
  return Refused(RunCause::LinkLoop);
}


}  // namespace kelvano::posix
