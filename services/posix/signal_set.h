// The signal sets that the POSIX host blocks, looks at and waits with. On Linux with glibc a
// set is the kernel's own, one bit a signal from 1, and goes to the kernel's own calls: the
// library keeps signals 32 and 33 for itself, and its sigset_t calls leave them out. Elsewhere
// it is the C library's sigset_t.
#pragma once

#include <sys/select.h>

#include <csignal>
#include <ctime>

namespace kelvano::posix {

#if defined(__linux__) && defined(__GLIBC__)
struct SignalSet {
  unsigned long Words[(NSIG - 1) / (8 * sizeof(unsigned long))] = {};
};
#else
struct SignalSet {
  sigset_t Set;
  SignalSet() { sigemptyset(&Set); }
};
#endif

SignalSet EverySignal();
void AddSignal(SignalSet& set, int signal);
void RemoveSignal(SignalSet& set, int signal);
bool HasSignal(const SignalSet& set, int signal);
// As sigprocmask; old, where given, gets the mask as it was.
int SetMask(int how, const SignalSet* set, SignalSet* old);
// The signals blocked and pending; false where they could not be told.
bool PendingSignals(SignalSet& set);
// As pselect, with mask in force during the wait only; timeout null waits without limit.
int WaitWithMask(int fds, fd_set* read, fd_set* write, const struct timespec* timeout, const SignalSet& mask);

}  // namespace kelvano::posix
