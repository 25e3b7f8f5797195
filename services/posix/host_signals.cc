// The POSIX host's signal policy: which signals stand for the PC's breaks, which end the
// program and give the terminal back first, which wait while the patch goes in.

#include "services/host_signals.h"

#include <cerrno>
#include <csignal>

#include <algorithm>

#include "services/host_terminal.h"
#include "services/posix/fault_signals.h"
#include "services/posix/terminal_signals.h"

namespace kelvano {

namespace {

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
  posix::ResumeKeyMode();
  errno = saved;
}

extern "C" void OnContinueSignal(int) {
  const int saved = errno;
  posix::ResumeKeyMode();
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

sigset_t BreakSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : BreakSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

namespace posix {

// Every signal that would end the program, the real-time ones included, gives the terminal
// back first; the few the C library keeps for itself refuse a handler.
void InstallSignalHandlers(volatile std::sig_atomic_t* breakFlag) {
  BreakFlag = breakFlag;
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

sigset_t BlockBreakSignals() {
  const sigset_t breakSignals = BreakSignalSet();
  sigset_t outside;
  pthread_sigmask(SIG_BLOCK, &breakSignals, &outside);
  return outside;
}

void RestoreSignalMask(const sigset_t& mask) { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }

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

bool EndingSignalsHeld() { return SignalsHeld; }

void AnswerSentFaultSignal(int signal) {
  if (SignalsHeld) {
    HeldFaultSignal = signal;
    return;
  }
  EndBySignal(signal);
}

}  // namespace posix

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
