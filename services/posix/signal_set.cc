#include "services/posix/signal_set.h"

#include <pthread.h>

#if defined(__linux__) && defined(__GLIBC__)
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#endif

namespace kelvano::posix {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

constexpr int WordBits = CHAR_BIT * sizeof(unsigned long);

unsigned long& WordOf(SignalSet& set, int signal) { return set.Words[(signal - 1) / WordBits]; }
unsigned long BitOf(int signal) { return 1UL << ((signal - 1) % WordBits); }

// The kernel's time for its wait, 64-bit on every port; a 32-bit port has a call of its own
// for it.
struct KernelTimespec {
  std::int64_t Seconds;
  std::int64_t Nanoseconds;
};
#if defined(SYS_pselect6_time64)
constexpr long PselectCall = SYS_pselect6_time64;
#else
constexpr long PselectCall = SYS_pselect6;
#endif

// pselect6's last argument: the set and its size.
struct MaskArgument {
  const unsigned long* Set;
  std::size_t Size;
};

}  // namespace

SignalSet EverySignal() {
  SignalSet set;
  for (unsigned long& word : set.Words) word = ~0UL;
  return set;
}

void AddSignal(SignalSet& set, int signal) { WordOf(set, signal) |= BitOf(signal); }
void RemoveSignal(SignalSet& set, int signal) { WordOf(set, signal) &= ~BitOf(signal); }
bool HasSignal(const SignalSet& set, int signal) {
  return (set.Words[(signal - 1) / WordBits] & BitOf(signal)) != 0;
}

int SetMask(int how, const SignalSet* set, SignalSet* old) {
  return static_cast<int>(syscall(SYS_rt_sigprocmask, how, set != nullptr ? set->Words : nullptr,
                                  old != nullptr ? old->Words : nullptr, sizeof(SignalSet::Words)));
}

bool PendingSignals(SignalSet& set) { return syscall(SYS_rt_sigpending, set.Words, sizeof set.Words) == 0; }

int WaitWithMask(int fds, fd_set* read, fd_set* write, const struct timespec* timeout, const SignalSet& mask) {
  KernelTimespec wait{};
  if (timeout != nullptr) wait = {timeout->tv_sec, timeout->tv_nsec};
  const MaskArgument argument = {mask.Words, sizeof mask.Words};
  return static_cast<int>(
      syscall(PselectCall, fds, read, write, nullptr, timeout != nullptr ? &wait : nullptr, &argument));
}

#else

SignalSet EverySignal() {
  SignalSet set;
  sigfillset(&set.Set);
  return set;
}

void AddSignal(SignalSet& set, int signal) { sigaddset(&set.Set, signal); }
void RemoveSignal(SignalSet& set, int signal) { sigdelset(&set.Set, signal); }
bool HasSignal(const SignalSet& set, int signal) { return sigismember(&set.Set, signal) == 1; }

int SetMask(int how, const SignalSet* set, SignalSet* old) {
  return pthread_sigmask(how, set != nullptr ? &set->Set : nullptr, old != nullptr ? &old->Set : nullptr);
}

bool PendingSignals(SignalSet& set) { return sigpending(&set.Set) == 0; }

int WaitWithMask(int fds, fd_set* read, fd_set* write, const struct timespec* timeout, const SignalSet& mask) {
  return pselect(fds, read, write, nullptr, timeout, &mask.Set);
}

#endif

}  // namespace kelvano::posix
