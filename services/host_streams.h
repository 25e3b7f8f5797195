// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The process's own standard output and error, past the console, as the frame writes
// them. Each host implements them beside its terminal (host_terminal.cc).
#pragma once

#include <cstddef>

namespace kelvano {

// The failure line; false when not all of it went out. Async-signal-safe.
bool HostWriteStandardOutput(const char* bytes, std::size_t length);
// What a failure means, refused arguments. Async-signal-safe.
void HostWriteStandardError(const char* bytes, std::size_t length);

}  // namespace kelvano
