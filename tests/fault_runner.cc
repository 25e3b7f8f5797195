// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The installer of a variant (kelvano_fault_runner1, kelvano_fault_runner2) with its file
// calls put under the command line's control, so the tests can make any one of them fail
// the way a real disk or host would.
//
//   --kind K         count only calls of kind K (open, fstat, lseek, read, write, close,
//                    flush, truncate, lock, recordlock), or of every kind ("any", the
//                    default)
//   --fail N         the Nth counted call fails ...
//   --onward         ... and so does every counted call after it
//   --error E        with errno E (EIO, ENOSPC, EINTR, ... or a number), or "short":
//                    a write that completes with half its bytes (none of one byte), or
//                    "divide": the call divides by zero, as a fault of the program would
//   --pause-write N  the Nth write first creates the file --pause-mark names, then
//   --pause-ms MS    sleeps this long or until a signal comes, then goes ahead
//   --pause-read N   the same before the Nth read
//   --pause-flush N  the same before the Nth flush
//   --pause-call N   the same before the Nth file call of any kind
//   --short-read N   the Nth read gives half the bytes asked for (none of one byte)
//   --no-locks       a file system without locks: both kinds of lock fail with ENOLCK
//   --remove-before-open N  unlinks the path just before the Nth open
//   --swap-before-open N    puts a copy of the file in its place (same bytes, another file)
//                           just before the Nth open
//   --kill-in-write B  the first write stops at the next multiple of B bytes of the file
//                      (a page or a sector), flushed, and the runner kills itself (SIGKILL)
//   --link-before-open N TARGET UID  puts a symbolic link to TARGET, owned by UID, in the
//                           path's place just before the Nth open, as another user may
//                           between the program's look at the name and its open
//   --fault-after-flush S  at the first file call after the first flush, the signal
//                      numbered S comes as the kernel sends it for a fault of the
//                      program's own (si_code 1)
//   --scribble-from-write N AT  after the Nth write and each one after it, one byte EEh
//                      goes in at offset AT, as another program without a lock writes
//   --trace PATH     one line per call: its kind and its size, offset or path
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "installer/dialogue.h"
#include "services/posix/syscalls.h"

namespace {

using kelvano::posix::FileCall;

struct Plan {
  std::optional<FileCall> kind;
  long failAt = 0;
  bool onward = false;
  int error = EIO;
  bool shortWrite = false;
  bool divide = false;
  long pauseWrite = 0;
  long pauseRead = 0;
  long pauseFlush = 0;
  long pauseCall = 0;
  long shortRead = 0;
  bool noLocks = false;
  long pauseMs = 0;
  std::string pauseMark;
  long removeBeforeOpen = 0;
  long swapBeforeOpen = 0;
  long killInWrite = 0;  // a boundary: the first write stops at the next one, then SIGKILL
  int faultAfterFlush = 0;
  long scribbleFromWrite = 0;
  off_t scribbleAt = 0;
  long linkBeforeOpen = 0;
  std::string linkTo;
  uid_t linkOwner = 0;
  int traceFd = -1;
};

Plan P;
long Counted = 0;
long Writes = 0;
long Reads = 0;
long Flushes = 0;
long Opens = 0;

// A process may give a signal to itself any si_code: here the one of a real fault.
void FaultIfFlushed() {
  if (P.faultAfterFlush == 0 || Flushes == 0) return;
  siginfo_t info{};
  info.si_signo = P.faultAfterFlush;
  info.si_code = 1;
  syscall(SYS_rt_tgsigqueueinfo, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), P.faultAfterFlush, &info);
}
long AllCalls = 0;

constexpr struct {
  std::string_view name;
  FileCall call;
} KindNames[] = {
    {"open", FileCall::Open}, {"fstat", FileCall::Length}, {"lseek", FileCall::Seek},
    {"read", FileCall::Read}, {"write", FileCall::Write},  {"close", FileCall::Close},
    {"flush", FileCall::Flush}, {"truncate", FileCall::SetSize}, {"lock", FileCall::Lock},
    {"recordlock", FileCall::RecordLock},
};

constexpr struct {
  std::string_view name;
  int error;
} ErrorNames[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EINTR", EINTR},   {"EACCES", EACCES},
    {"EPERM", EPERM},   {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"EBADF", EBADF},
    {"EFBIG", EFBIG},   {"EDQUOT", EDQUOT}, {"EROFS", EROFS},   {"EINVAL", EINVAL},
    {"ENOLCK", ENOLCK}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EWOULDBLOCK", EWOULDBLOCK},
};

// What a failed call gives back: -1 with the planned errno.
int Failure() {
  errno = P.error;
  return -1;
}

std::string_view NameOf(FileCall call) {
  for (const auto& k : KindNames)
    if (k.call == call) return k.name;
  return "?";
}

void Pause();

// Every call passes here first.
void Trace(FileCall call, const std::string& detail) {
  if (++AllCalls == P.pauseCall) Pause();
  if (P.traceFd < 0) return;
  const std::string line = std::string(NameOf(call)) + " " + detail + "\n";
  // The trace is ours, not the program's: it goes past the seam.
  [[maybe_unused]] const ssize_t n = ::write(P.traceFd, line.data(), line.size());
}

// Numbers the compiler cannot see, so that the processor itself divides and faults: with a
// dividend of 1 it would compare instead. The sanitizer would stop it first.
__attribute__((no_sanitize("undefined"))) void DivideByZero() {
  volatile int dividend = 200;
  volatile int zero = 0;
  volatile int quotient = dividend / zero;
  (void)quotient;
}

// Counts the call when it is of the chosen kind; true when it is to fail.
bool Fails(FileCall call) {
  if (P.kind && *P.kind != call) return false;
  const long n = ++Counted;
  const bool fails = P.failAt > 0 && (n == P.failAt || (P.onward && n > P.failAt));
  if (fails && P.divide) DivideByZero();
  return fails;
}

// Marks the start of the pause, then waits until a signal comes or the time is up. The
// signals the program lets in are let in only inside the wait, so one sent on seeing the
// mark cannot slip by; those it holds stay held.
void Pause() {
  sigset_t all, outside;
  sigfillset(&all);
  // The kernel's call: glibc's would unblock signals 32 and 33 when it sets the mask back.
  const auto setMask = [](int how, const sigset_t* set, sigset_t* old) {
    syscall(SYS_rt_sigprocmask, how, set, old, (NSIG - 1) / 8);
  };
  sigemptyset(&outside);
  setMask(SIG_BLOCK, &all, &outside);
  const int saved = errno;
  if (!P.pauseMark.empty()) ::close(::open(P.pauseMark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  const timespec wait{P.pauseMs / 1000, (P.pauseMs % 1000) * 1000000L};
  // pselect, as ppoll checked by _FORTIFY_SOURCE in glibc 2.36 passes a 64-bit time to the
  // 32-bit call on a 32-bit host, where the pause then ends at once.
  pselect(0, nullptr, nullptr, nullptr, &wait, &outside);
  errno = saved;
  setMask(SIG_SETMASK, &outside, nullptr);
}

// Copies the file's bytes to a new file and renames it over the old name.
void SwapForCopy(const char* path) {
  const std::string copy = std::string(path) + ".copy";
  const int from = ::open(path, O_RDONLY | O_CLOEXEC);
  const int to = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  char buffer[4096];
  for (ssize_t got; (got = ::read(from, buffer, sizeof buffer)) > 0;)
    if (::write(to, buffer, static_cast<size_t>(got)) != got) std::abort();
  ::close(from);
  ::close(to);
  if (::rename(copy.c_str(), path) != 0) std::abort();
}

void LinkInstead(const char* path) {
  const std::string link = std::string(path) + ".link";
  if (::symlink(P.linkTo.c_str(), link.c_str()) != 0 || ::lchown(link.c_str(), P.linkOwner, static_cast<gid_t>(-1)) != 0 ||
      ::rename(link.c_str(), path) != 0)
    std::abort();
}

// The path's own changes name it from the working folder, which is the one the walk opens
// RB.EXE from in every test.
int Open(int folder, const char* path, int flags) {
  Trace(FileCall::Open, path);
  ++Opens;
  if (Opens == P.removeBeforeOpen) ::unlink(path);
  if (Opens == P.swapBeforeOpen) SwapForCopy(path);
  if (Opens == P.linkBeforeOpen) LinkInstead(path);
  if (Fails(FileCall::Open)) return Failure();
  return ::openat(folder, path, flags);
}

int Fstat(int fd, struct stat* status) {
  Trace(FileCall::Length, "-");
  FaultIfFlushed();
  if (Fails(FileCall::Length)) return Failure();
  return ::fstat(fd, status);
}

off_t Lseek(int fd, off_t offset, int whence) {
  Trace(FileCall::Seek, std::to_string(offset));
  FaultIfFlushed();
  if (Fails(FileCall::Seek)) return Failure();
  return ::lseek(fd, offset, whence);
}

ssize_t Read(int fd, void* buffer, size_t count) {
  Trace(FileCall::Read, std::to_string(count));
  FaultIfFlushed();
  if (++Reads == P.pauseRead) Pause();
  if (Fails(FileCall::Read)) return Failure();
  if (Reads == P.shortRead) return ::read(fd, buffer, count / 2);
  return ::read(fd, buffer, count);
}

// A kill that comes while the kernel is between the pages of a write: the bytes before
// the boundary are on the disk, the rest never are.
void WriteUpToBoundaryAndDie(int fd, const void* bytes, size_t count) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const size_t before = static_cast<size_t>(P.killInWrite - at % P.killInWrite);
  if (before >= count) return;
  if (::write(fd, bytes, before) != static_cast<ssize_t>(before) || ::fdatasync(fd) != 0) std::abort();
  ::kill(::getpid(), SIGKILL);
}

ssize_t Write(int fd, const void* bytes, size_t count) {
  Trace(FileCall::Write, std::to_string(count));
  if (++Writes == P.pauseWrite) Pause();
  if (Writes == 1 && P.killInWrite > 0) WriteUpToBoundaryAndDie(fd, bytes, count);
  if (Fails(FileCall::Write)) {
    if (!P.shortWrite) return Failure();
    return count / 2 == 0 ? 0 : ::write(fd, bytes, count / 2);
  }
  const ssize_t written = ::write(fd, bytes, count);
  if (P.scribbleFromWrite > 0 && Writes >= P.scribbleFromWrite) {
    const unsigned char other = 0xEE;
    if (::pwrite(fd, &other, 1, P.scribbleAt) != 1) std::abort();
  }
  return written;
}

int Flush(int fd) {
  Trace(FileCall::Flush, "-");
  if (++Flushes == P.pauseFlush) Pause();
  if (Fails(FileCall::Flush)) return Failure();
  return ::fdatasync(fd);
}

int SetSize(int fd, off_t size) {
  Trace(FileCall::SetSize, std::to_string(size));
  if (Fails(FileCall::SetSize)) return Failure();
  return ::ftruncate(fd, size);
}

int NoLock() {
  errno = ENOLCK;
  return -1;
}

int Lock(int fd) {
  Trace(FileCall::Lock, "-");
  if (Fails(FileCall::Lock)) return Failure();
  if (P.noLocks) return NoLock();
  return kelvano::posix::RealFileCalls.Lock(fd);
}

int RecordLock(int fd) {
  Trace(FileCall::RecordLock, "-");
  if (Fails(FileCall::RecordLock)) return Failure();
  if (P.noLocks) return NoLock();
  return kelvano::posix::RealFileCalls.RecordLock(fd);
}

int Close(int fd) {
  Trace(FileCall::Close, "-");
  FaultIfFlushed();
  const bool fails = Fails(FileCall::Close);
  // Linux releases the descriptor even when close reports an error.
  const int result = ::close(fd);
  if (fails) return Failure();
  return result;
}

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "kelvano_fault_runner: %s\n", why.c_str());
  std::exit(64);
}

long Number(std::string_view text) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0)
    Usage("not a number: " + std::string(text));
  return value;
}

void Parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--onward") {
      P.onward = true;
      continue;
    }
    if (option == "--no-locks") {
      P.noLocks = true;
      continue;
    }
    if (i + 1 >= argc) Usage("missing value after " + std::string(option));
    const std::string_view value = argv[++i];
    if (option == "--kind") {
      P.kind.reset();
      bool known = value == "any";
      for (const auto& k : KindNames)
        if (k.name == value) P.kind = k.call, known = true;
      if (!known) Usage("unknown kind " + std::string(value));
    } else if (option == "--fail") {
      P.failAt = Number(value);
    } else if (option == "--error") {
      P.shortWrite = value == "short";
      P.divide = value == "divide";
      bool known = P.shortWrite || P.divide;
      for (const auto& e : ErrorNames)
        if (e.name == value) P.error = e.error, known = true;
      if (!known) P.error = static_cast<int>(Number(value));
    } else if (option == "--pause-write") {
      P.pauseWrite = Number(value);
    } else if (option == "--pause-read") {
      P.pauseRead = Number(value);
    } else if (option == "--pause-flush") {
      P.pauseFlush = Number(value);
    } else if (option == "--pause-call") {
      P.pauseCall = Number(value);
    } else if (option == "--short-read") {
      P.shortRead = Number(value);
    } else if (option == "--pause-ms") {
      P.pauseMs = Number(value);
    } else if (option == "--pause-mark") {
      P.pauseMark = value;
    } else if (option == "--remove-before-open") {
      P.removeBeforeOpen = Number(value);
    } else if (option == "--swap-before-open") {
      P.swapBeforeOpen = Number(value);
    } else if (option == "--scribble-from-write") {
      if (i + 1 >= argc) Usage("--scribble-from-write needs N and AT");
      P.scribbleFromWrite = Number(value);
      P.scribbleAt = static_cast<off_t>(Number(argv[++i]));
    } else if (option == "--fault-after-flush") {
      P.faultAfterFlush = static_cast<int>(Number(value));
    } else if (option == "--kill-in-write") {
      P.killInWrite = Number(value);
    } else if (option == "--link-before-open") {
      if (i + 2 >= argc) Usage("--link-before-open needs N, TARGET and UID");
      P.linkBeforeOpen = Number(value);
      P.linkTo = argv[++i];
      P.linkOwner = static_cast<uid_t>(Number(argv[++i]));
    } else if (option == "--trace") {
      P.traceFd = ::open(argv[i], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
      if (P.traceFd < 0) Usage("cannot create the trace " + std::string(value));
    } else {
      Usage("unknown option " + std::string(option));
    }
  }
  if (P.shortWrite && P.kind != FileCall::Write) Usage("--error short needs --kind write");
}

}  // namespace

int main(int argc, char** argv) {
  Parse(argc, argv);
  kelvano::posix::Calls = {Open, Fstat, Lseek, Read, Write, Close, Flush, SetSize, Lock, RecordLock};
  kelvano::RunMainSequence();
}
