// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include <windows.h>

#include "services/host_runtime.h"

namespace kelvano {

namespace {

void (*DivideFault)() = nullptr;

// Seen before any frame's own handler, so nothing on the way can swallow the fault.
LONG WINAPI OnException(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_INT_DIVIDE_BY_ZERO) DivideFault();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void HostRuntimeStart(const RunEnds& ends) {
  DivideFault = ends.DivideFault;
  AddVectoredExceptionHandler(1, OnException);
  // A failing device fails the call at once, as the DOS critical-error rule has it, with
  // no box asking the user what to do.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace kelvano
