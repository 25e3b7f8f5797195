// The POSIX host's terminal: /dev/tty in single-key mode, the PC's screen rendered for it,
// the signals that stand for the PC's breaks; standard output and error and the hold on
// ending signals, which share its waits and its signal handlers.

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

#include "services/host_signals.h"
#include "services/host_streams.h"
#include "services/posix/fault_signals.h"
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
// Stays set once a break came, also after the console has taken it: the run is ending then,
// and output that cannot go out must not hold that up.
volatile std::sig_atomic_t BreakArrived = 0;
bool SignalsHeld = false;
sigset_t MaskBeforeHold;
// A fault signal sent from outside while the others were held, to act at the release.
volatile std::sig_atomic_t HeldFaultSignal = 0;

// The terminal's quit key stands for Ctrl-Break; being told to end counts as a break too.
constexpr int BreakSignals[] = {SIGQUIT, SIGINT, SIGTERM, SIGHUP};
// What the kernel sends for a fault of the program itself: it cannot wait, so these are
// never blocked, but one sent from outside is held as the others are. The runtime answers
// SIGFPE, a divide fault, and passes one sent from outside back here.
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGSYS, SIGFPE};
// Those that by default leave the process running or stop it, those it cannot catch, and
// those answered elsewhere; every other signal ends it.
constexpr int NotEndingSignals[] = {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT,
                                    SIGCHLD, SIGURG,  SIGWINCH, SIGFPE, SIGQUIT, SIGINT,
                                    SIGTERM, SIGHUP};

template <std::size_t N>
bool Listed(const int (&signals)[N], int signal) {
  return std::find(std::begin(signals), std::end(signals), signal) != std::end(signals);
}

extern "C" void OnBreakSignal(int) {
  BreakArrived = 1;
  if (BreakFlag != nullptr) *BreakFlag = 1;
}

// The terminal given back, then the signal acts as it would have: it is blocked inside
// its own handler, so it ends the process once the handler returns.
void EndBySignal(int signal) {
  HostTerminalRestore();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
}

// A fault signal that some process sent (si_code 0 or below) is no fault of ours.
extern "C" void OnEndingSignal(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) {
    posix::AnswerSentFaultSignal(signal);
    return;
  }
  EndBySignal(signal);
}

// Stopped from outside (Ctrl-Z is only a key here): the shell gets its terminal back, and
// single-key mode returns with the program.
extern "C" void OnStopSignal(int) {
  const int saved = errno;
  HostTerminalRestore();
  struct sigaction stopNow {};
  struct sigaction ours {};
  stopNow.sa_handler = SIG_DFL;
  sigemptyset(&stopNow.sa_mask);
  sigaction(SIGTSTP, &stopNow, &ours);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until continued
  sigaction(SIGTSTP, &ours, nullptr);            // ready for the next stop
  // Also when no stop came: an orphaned process group is not stopped by SIGTSTP.
  if (ModeSaved) tcsetattr(InputFd, TCSANOW, &KeyMode);
  errno = saved;
}

extern "C" void OnContinueSignal(int) {
  const int saved = errno;
  if (ModeSaved) tcsetattr(InputFd, TCSANOW, &KeyMode);
  errno = saved;
}

// A signal that whoever started us set to be ignored (nohup, a background job) stays so.
void Install(int signal, struct sigaction& action) {
  struct sigaction previous {};
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  Install(signal, action);
}

// Every signal that would end the program, the real-time ones included, gives the terminal
// back first; the few the C library keeps for itself refuse a handler.
void InstallHandlers() {
  for (const int signal : BreakSignals) Handle(signal, OnBreakSignal);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (Listed(NotEndingSignals, signal)) continue;
    struct sigaction action {};
    action.sa_sigaction = OnEndingSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    Install(signal, action);
  }
  Handle(SIGTSTP, OnStopSignal);
  Handle(SIGCONT, OnContinueSignal);
}

sigset_t BreakSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : BreakSignals) sigaddset(&set, signal);
  return set;
}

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

// Blocks the break signals; the mask as it was, to wait with and to put back.
sigset_t BlockBreakSignals() {
  const sigset_t breakSignals = BreakSignalSet();
  sigset_t outside;
  pthread_sigmask(SIG_BLOCK, &breakSignals, &outside);
  return outside;
}

enum class Ready { ToRead, ToWrite };

// pselect on the one descriptor: above 0 ready, 0 timed out, below 0 failed (EINTR: a
// signal came). timeout null waits without limit; mask is in force during the wait only.
int WaitFor(int fd, Ready ready, const struct timespec* timeout, const sigset_t* mask) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  return pselect(fd + 1, ready == Ready::ToRead ? &set : nullptr, ready == Ready::ToWrite ? &set : nullptr,
                 nullptr, timeout, mask);
}

// Whether a signal that ends the run has come: acted on, or held while the patch goes in.
bool EndingSignalCame() {
  if (BreakArrived) return true;
  if (!SignalsHeld) return false;
  if (HeldFaultSignal != 0) return true;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&pending, signal) == 1 && (Listed(BreakSignals, signal) || !Listed(NotEndingSignals, signal)))
      return true;
  return false;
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
  if (EndingSignalCame()) {
    if (!GiveUpAt) GiveUpAt = Clock::now() + EndingGrace;
    wait = TimespecOf(*GiveUpAt - Clock::now());
    return &wait;
  }
  if (!SignalsHeld) return nullptr;
  wait = {0, 100'000'000};
  return &wait;
}

// Waits until fd takes more output; false when it does not and the grace of a signal that
// ends the run is over (output suspended, a pipe nobody reads): the run then ends without
// it. Break signals are let in only inside the wait, so one that comes just before it
// cannot be missed.
bool WaitUntilWritable(int fd) {
  const sigset_t outside = BlockBreakSignals();
  bool writable = true;
  for (;;) {
    struct timespec wait;
    const int ready = WaitFor(fd, Ready::ToWrite, OutputWaitLimit(wait), &outside);
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;  // an error: the write reports it
    if (ready == 0 && GiveUpAt && Clock::now() >= *GiveUpAt) {
      writable = false;
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &outside, nullptr);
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
  InstallHandlers();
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
  const sigset_t outside = BlockBreakSignals();
  int result = KeyInputEnded;
  for (;;) {
    if (BreakFlag != nullptr && *BreakFlag) {
      result = KeyInterrupted;
      break;
    }
    const struct timespec wait = {waitMs / 1000, (waitMs % 1000) * 1000000L};
    const int ready = WaitFor(InputFd, Ready::ToRead, waitMs < 0 ? nullptr : &wait, &outside);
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
  pthread_sigmask(SIG_SETMASK, &outside, nullptr);
  return result;
}

}  // namespace

namespace posix {

void AnswerSentFaultSignal(int signal) {
  if (SignalsHeld) {
    HeldFaultSignal = signal;
    return;
  }
  EndBySignal(signal);
}

}  // namespace posix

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

void HostTerminalDiscardInput() {
  if (ModeSaved) tcflush(InputFd, TCIFLUSH);
}

bool HostWriteStandardOutput(const char* bytes, std::size_t length) {
  return WriteAll(STDOUT_FILENO, bytes, length);
}

void HostWriteStandardError(const char* bytes, std::size_t length) {
  WriteAll(STDERR_FILENO, bytes, length);
}

// Every signal that can wait does; those of the program's own faults cannot, and are held
// by their handler when they come from outside.
void HostHoldEndingSignals() {
  sigset_t held;
  sigfillset(&held);
  for (const int signal : FaultSignals) sigdelset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &MaskBeforeHold);
  SignalsHeld = true;
}

void HostReleaseEndingSignals() {
  if (!SignalsHeld) return;
  SignalsHeld = false;
  pthread_sigmask(SIG_SETMASK, &MaskBeforeHold, nullptr);
  if (HeldFaultSignal != 0) EndBySignal(HeldFaultSignal);
}

}  // namespace kelvano
