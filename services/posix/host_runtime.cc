#include <csignal>

#include "services/host_runtime.h"

namespace kelvano {

namespace {

void (*DivideFault)() = nullptr;

extern "C" void OnSigfpe(int) { DivideFault(); }

}  // namespace

void HostRuntimeStart(const RunEnds& ends) {
  DivideFault = ends.DivideFault;
  struct sigaction action {};
  action.sa_handler = OnSigfpe;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kelvano
