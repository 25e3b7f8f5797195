// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/host_runtime.h"

namespace kelvano {

// A page has no signals and no file-size limit: nothing from outside ends the run, and a
// write that finds no memory ends it through the heap's own stop (203). A division by zero
// traps in WebAssembly and cannot come back as a stop with 200: the page says the run
// failed. The program divides by nothing but constants.
void HostRuntimeStart(const RunEnds&) {}

}  // namespace kelvano
