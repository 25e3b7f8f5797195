// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The Win32 console host's key rule, for its tests.
#pragma once

#include <windows.h>

#include "services/keys.h"

namespace kelvano::win32 {

// The PC's answer for a key event: its code page 437 character, or 0 and the scan code
// for a key without one and for Alt with a key (AltGr, which Windows reports as left Ctrl
// with right Alt, makes characters).
KeyPress PcKeyOf(const KEY_EVENT_RECORD& event);

}  // namespace kelvano::win32
