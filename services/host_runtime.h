// What the program's frame needs of the host at start. Each host implements it in its own
// folder, beside the others: posix/, win32/ and dos/host_runtime.cc.
#pragma once

namespace kelvano {

// From here on an integer division by zero runs onDivideFault, which must end the process
// with async-signal-safe calls only; and a write that the host would answer by ending the
// process (past a file-size limit, into a closed pipe) fails and reports instead.
void HostRuntimeStart(void (*onDivideFault)());

}  // namespace kelvano
