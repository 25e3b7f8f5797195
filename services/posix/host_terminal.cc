// The POSIX host's terminal: /dev/tty in single-key mode, the PC's screen rendered for it;
// standard output and error, which share its waits. The signals that stand for the PC's
// breaks are host_signals.cc's.

#include "services/host_terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "services/host_streams.h"
#include "services/posix/terminal_signals.h"
#include "services/screen.h"

namespace kelvano {

namespace {

int InputFd = STDIN_FILENO;
int OutputFd = STDOUT_FILENO;
bool ModeSaved = false;
ScreenModel Screen;
struct termios FoundMode;
struct termios KeyMode;
volatile std::sig_atomic_t* BreakFlag = nullptr;

// No echo, one key at a time, CR and LF passed as typed and written as sent; the signal
// keys stay on for Ctrl-\ alone, so Ctrl-C and Ctrl-Z arrive as keys.
struct termios SingleKeyMode(struct termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  mode.c_lflag |= ISIG;
  mode.c_cc[VINTR] = _POSIX_VDISABLE;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

enum class Ready { ToRead, ToWrite };

// pselect on the one descriptor: above 0 ready, 0 timed out, below 0 failed (EINTR: a
// signal came). timeout null waits without limit; mask is in force during the wait only.
int WaitFor(int fd, Ready ready, const struct timespec* timeout, const posix::SignalSet& mask) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  return posix::WaitWithMask(fd + 1, ready == Ready::ToRead ? &set : nullptr, ready == Ready::ToWrite ? &set : nullptr,
                             timeout, mask);
}

using Clock = std::chrono::steady_clock;

// How long output may hold up a run that a signal is ending: enough for a terminal or a
// pipe that is busy for a moment, not for one that is suspended or that nobody reads.
constexpr Clock::duration EndingGrace = std::chrono::seconds(2);
// Set by the first wait for output once such a signal came, and shared by all later ones,
// so that the run ends within the grace however much it still has to say.
std::optional<Clock::time_point> GiveUpAt;

// A span below zero is none.
struct timespec TimespecOf(Clock::duration span) {
  using std::chrono::nanoseconds;
  const long long count = std::chrono::duration_cast<nanoseconds>(std::max(span, Clock::duration::zero())).count();
  return {static_cast<std::time_t>(count / 1'000'000'000), static_cast<long>(count % 1'000'000'000)};
}

// The longest the next wait for output may take into wait; null: no limit. While signals
// are held, it looks again now and then for one that came.
const struct timespec* OutputWaitLimit(struct timespec& wait) {
  if (posix::EndingSignalCame()) {
    if (!GiveUpAt) GiveUpAt = Clock::now() + EndingGrace;
    wait = TimespecOf(*GiveUpAt - Clock::now());
    return &wait;
  }
  if (!posix::EndingSignalsHeld()) return nullptr;
  wait = {0, 100'000'000};
  return &wait;
}

// Waits until fd takes more output; false when it does not and the grace of a signal that
// ends the run is over (output suspended, a pipe nobody reads): the run then ends without
// it. Break signals are let in only inside the wait, so one that comes just before it
// cannot be missed.
bool WaitUntilWritable(int fd) {
  const posix::SignalSet outside = posix::BlockBreakSignals();
  bool writable = true;
  for (;;) {
    struct timespec wait;
    const int ready = WaitFor(fd, Ready::ToWrite, OutputWaitLimit(wait), outside);
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;  // an error: the write reports it
    if (ready == 0 && GiveUpAt && Clock::now() >= *GiveUpAt) {
      writable = false;
      break;
    }
  }
  posix::RestoreSignalMask(outside);
  return writable;
}

// At most what a pipe with any room takes whole, so that a write after the wait never
// blocks with the break signals held off.
constexpr std::size_t WriteChunk = PIPE_BUF;

// False when not all of it went out; the console itself ignores that.
bool WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    if (!WaitUntilWritable(fd)) return false;
    const ssize_t written = write(fd, bytes, std::min(length, WriteChunk));
    if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// A closed standard descriptor is the number the next open gets: the terminal or RB.EXE
// would take it, and the console would write its lines into the game. /dev/null there
// reads as no input and drops output, as the closed one did.
void FillClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR | O_NOCTTY);  // the lowest free number: fd
    if (null > fd) close(null);
  }
}

// Takes /dev/tty into single-key mode; false when there is none.
bool TakeTerminal(volatile std::sig_atomic_t* breakFlag) {
  FillClosedStandardDescriptors();
  BreakFlag = breakFlag;
  posix::InstallSignalHandlers(breakFlag);
  // Non-blocking, so that a key another reader took after the wait cannot hold the read, and
  // with it the break signals, up.
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (tty < 0) return false;
  struct termios mode;
  if (tcgetattr(tty, &mode) != 0) {
    close(tty);
    return false;
  }
  InputFd = OutputFd = tty;
  FoundMode = mode;
  KeyMode = SingleKeyMode(mode);
  ModeSaved = true;
  tcsetattr(tty, TCSANOW, &KeyMode);  // TCSANOW keeps the type-ahead
  return true;
}

// A terminal that reports no size is taken as the PC's 80 by 25.
void MeasureScreen() {
  struct winsize size {};
  ioctl(OutputFd, TIOCGWINSZ, &size);
  Screen.Columns = size.ws_col == 0 ? 80 : std::min<int>(size.ws_col, 255);
  Screen.Rows = size.ws_row == 0 ? 25 : std::min<int>(size.ws_row, 255);
}

// The next byte within waitMs (below 0: no limit), else KeyTimedOut, KeyInputEnded or
// KeyInterrupted.
int ReadByte(int waitMs) {
  // Break signals are let in only inside pselect, so one that comes just before the wait
  // cannot be missed.
  const posix::SignalSet outside = posix::BlockBreakSignals();
  int result = KeyInputEnded;
  for (;;) {
    if (BreakFlag != nullptr && *BreakFlag) {
      result = KeyInterrupted;
      break;
    }
    const struct timespec wait = {waitMs / 1000, (waitMs % 1000) * 1000000L};
    const int ready = WaitFor(InputFd, Ready::ToRead, waitMs < 0 ? nullptr : &wait, outside);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      result = KeyTimedOut;
      break;
    }
    unsigned char byte;
    const ssize_t got = read(InputFd, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got == 1) result = byte;
    break;
  }
  posix::RestoreSignalMask(outside);
  return result;
}

}  // namespace

bool HostTerminalStart(volatile std::sig_atomic_t* breakFlag) {
  Screen = ScreenModel{};
  Screen.IsScreen = ModeSaved || TakeTerminal(breakFlag);
  if (Screen.IsScreen) MeasureScreen();
  return Screen.IsScreen;
}

void HostTerminalRestore() {
  if (ModeSaved) tcsetattr(InputFd, TCSANOW, &FoundMode);
}

void HostTerminalWrite(const char* bytes, std::size_t length) {
  const std::string out = RenderRun(Screen, std::string_view(bytes, length));
  WriteAll(OutputFd, out.data(), out.size());
}

int HostTerminalColumn() { return Screen.Column; }

// A terminal that names itself dumb, or names nothing, would show escapes as litter.
bool HostTerminalClear() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return false;
  constexpr char HomeAndErase[] = "\x1b[H\x1b[2J";  // CUP: ESC [ H, cursor home; ED: ESC [ 2 J
  WriteAll(OutputFd, HomeAndErase, sizeof HomeAndErase - 1);
  RenderClear(Screen);
  return true;
}

// The terminal sends a key as bytes and escape sequences; the PC's codes are decoded here.
int HostTerminalReadKey(KeyPress& key) {
  const int byte = ReadByte(-1);
  if (byte < 0) return byte;
  key = DecodeKey(static_cast<std::uint8_t>(byte), ReadByte);
  return KeyRead;
}

namespace posix {

void ResumeKeyMode() {
  if (ModeSaved) tcsetattr(InputFd, TCSANOW, &KeyMode);
}

}  // namespace posix

void HostTerminalDiscardInput() {
  if (ModeSaved) tcflush(InputFd, TCIFLUSH);
}

bool HostWriteStandardOutput(const char* bytes, std::size_t length) {
  return WriteAll(STDOUT_FILENO, bytes, length);
}

void HostWriteStandardError(const char* bytes, std::size_t length) {
  WriteAll(STDERR_FILENO, bytes, length);
}

}  // namespace kelvano
