// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The POSIX host's signal policy: which signals stand for the PC's breaks, which end the
// program and give the terminal back first, which wait while the patch goes in.

#include "services/host_signals.h"

#include <unistd.h>
#if defined(__linux__) && defined(__GLIBC__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <algorithm>

#include "services/host_terminal.h"
#include "services/posix/fault_signals.h"
#include "services/posix/signal_set.h"
#include "services/posix/terminal_signals.h"

namespace kelvano {

namespace {

volatile std::sig_atomic_t* BreakFlag = nullptr;
// Stays set once a break came, also after the console has taken it: the run is ending then,
// and output that cannot go out must not hold that up.
volatile std::sig_atomic_t BreakArrived = 0;
bool SignalsHeld = false;
posix::SignalSet MaskBeforeHold;
// A fault signal sent from outside while the others were held, to act at the release.
volatile std::sig_atomic_t HeldFaultSignal = 0;
// What a fault of the program's own says before it ends the run.
void (*volatile SayOnFault)() = nullptr;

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

// Signals 32 and 33 end the program like any other, but glibc keeps them for itself
// (SIGCANCEL, SIGSETXID): its sigaction refuses them, sigfillset, sigaddset and sigismember
// leave them out, and its sigprocmask drops them from a mask it sets. So on Linux with glibc
// masks are the kernel's own sets (posix::SignalSet), and those two get a handler through
// the kernel's own call too.
// Taking them is safe here: glibc sends SIGCANCEL only for pthread_cancel and SIGSETXID
// only for a set*id call while other threads run, and this program has one thread and
// makes neither call; one that comes was sent from outside.
#if defined(__linux__) && defined(__GLIBC__)

constexpr int FirstHiddenSignal = 32;

bool Hidden(int signal) { return signal >= FirstHiddenSignal && signal < SIGRTMIN; }
constexpr long KernelSetBytes = sizeof(posix::SignalSet::Words);

// The kernel's record of a handler, kept whole: its layout, and the return path the C
// library gives every handler it installs, are the kernel's and the library's business.
struct KernelAction {
  alignas(8) unsigned char Bytes[64];
};

bool KernelActionOf(int signal, KernelAction& action) {
  action = {};
  return syscall(SYS_rt_sigaction, signal, nullptr, &action, KernelSetBytes) == 0;
}

void SetKernelAction(int signal, const KernelAction& action) {
  syscall(SYS_rt_sigaction, signal, &action, nullptr, KernelSetBytes);
}

// The handler stands first in it on every Linux port but MIPS, which this is not built for.
bool Ignored(const KernelAction& action) {
  std::uintptr_t handler;
  std::memcpy(&handler, action.Bytes, sizeof handler);
  return handler == reinterpret_cast<std::uintptr_t>(SIG_IGN);
}

// The two take the handler the library installed for model, as it installed it.
void InstallHidden(int model) {
  KernelAction ours;
  if (!KernelActionOf(model, ours)) return;
  for (int signal = FirstHiddenSignal; signal < SIGRTMIN; ++signal) {
    KernelAction previous;
    if (KernelActionOf(signal, previous) && !Ignored(previous)) SetKernelAction(signal, ours);
  }
}

// All zero is the default action on every port.
void HiddenByDefault(int signal) { SetKernelAction(signal, KernelAction{}); }

#else

bool Hidden(int) { return false; }
void InstallHidden(int) {}
void HiddenByDefault(int) {}

#endif

void ActByDefault(int signal) {
  if (Hidden(signal)) return HiddenByDefault(signal);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
}

void Unblock(int signal) {
  posix::SignalSet just;
  posix::AddSignal(just, signal);
  posix::SetMask(SIG_UNBLOCK, &just, nullptr);
}

extern "C" void OnBreakSignal(int) {
  BreakArrived = 1;
  if (BreakFlag != nullptr) *BreakFlag = 1;
}

// The terminal given back, then the signal acts as it would have: it is blocked inside
// its own handler, so it ends the process once the handler returns.
void EndBySignal(int signal) {
  HostTerminalRestore();
  ActByDefault(signal);
  kill(getpid(), signal);  // raise, which glibc refuses for 32 and 33
  Unblock(signal);
}

// A fault signal that some process sent (si_code 0 or below) is no fault of ours.
extern "C" void OnEndingSignal(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) {
    posix::AnswerSentFaultSignal(signal);
    return;
  }
  if (SayOnFault != nullptr && Listed(FaultSignals, signal)) {
    HostTerminalRestore();
    SayOnFault();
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
  Unblock(SIGTSTP);                    // stops here until continued
  sigaction(SIGTSTP, &ours, nullptr);  // ready for the next stop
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
// True when the handler went in.
bool Install(int signal, struct sigaction& action) {
  struct sigaction previous {};
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return false;
  return sigaction(signal, &action, nullptr) == 0;
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  Install(signal, action);
}

posix::SignalSet BreakSignalSet() {
  posix::SignalSet set;
  for (const int signal : BreakSignals) posix::AddSignal(set, signal);
  return set;
}

}  // namespace

namespace posix {

// Every signal that would end the program, the real-time ones and the C library's own
// included, gives the terminal back first.
void InstallSignalHandlers(volatile std::sig_atomic_t* breakFlag) {
  BreakFlag = breakFlag;
  for (const int signal : BreakSignals) Handle(signal, OnBreakSignal);
  int model = 0;  // the first that took the handler
  for (int signal = 1; signal < NSIG; ++signal) {
    if (Listed(NotEndingSignals, signal)) continue;
    struct sigaction action {};
    action.sa_sigaction = OnEndingSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    if (Install(signal, action) && model == 0) model = signal;
  }
  if (model != 0) InstallHidden(model);
  Handle(SIGTSTP, OnStopSignal);
  Handle(SIGCONT, OnContinueSignal);
}

SignalSet BlockBreakSignals() {
  const SignalSet breakSignals = BreakSignalSet();
  SignalSet outside;
  SetMask(SIG_BLOCK, &breakSignals, &outside);
  return outside;
}

void RestoreSignalMask(const SignalSet& mask) { SetMask(SIG_SETMASK, &mask, nullptr); }

bool EndingSignalCame() {
  if (BreakArrived) return true;
  if (!SignalsHeld) return false;
  if (HeldFaultSignal != 0) return true;
  SignalSet pending;
  if (!PendingSignals(pending)) return false;
  for (int signal = 1; signal < NSIG; ++signal)
    if (HasSignal(pending, signal) && (Listed(BreakSignals, signal) || !Listed(NotEndingSignals, signal)))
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
  posix::SignalSet held = posix::EverySignal();
  for (const int signal : FaultSignals) posix::RemoveSignal(held, signal);
  posix::SetMask(SIG_BLOCK, &held, &MaskBeforeHold);
  SignalsHeld = true;
}

void HostSayOnFault(void (*say)()) { SayOnFault = say; }

void HostReleaseEndingSignals() {
  if (!SignalsHeld) return;
  SignalsHeld = false;
  posix::SetMask(SIG_SETMASK, &MaskBeforeHold, nullptr);
  if (HeldFaultSignal != 0) EndBySignal(HeldFaultSignal);
}

}  // namespace kelvano
