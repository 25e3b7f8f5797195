// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include <csignal>

#include "services/host_runtime.h"
#include "services/posix/fault_signals.h"

namespace kelvano {

namespace {

void (*DivideFault)() = nullptr;

// Only the kernel reports a divide fault (si_code above 0); a SIGFPE that some process
// sent ends the run as the other fault signals sent from outside do.
extern "C" void OnSigfpe(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code > 0) DivideFault();
  posix::AnswerSentFaultSignal(signal);
}

}  // namespace

void HostRuntimeStart(const RunEnds& ends) {
  DivideFault = ends.DivideFault;
  struct sigaction action {};
  action.sa_sigaction = OnSigfpe;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kelvano
