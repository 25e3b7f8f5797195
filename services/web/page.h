// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// What the web host asks of the page around it (services/web/page/kelvano.js): the screen
// to show, the keys typed, the file to hand back. The page gives its side as the object
// Module.page when it starts a run.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace kelvano {

// The 25 rows in UTF-8, one line end after each, the cursor, and the lines the write
// ended (for the live region), one line end after each.
void PageShowScreen(const char* rows, std::size_t rowsLength, int row, int column, const char* ended,
                    std::size_t endedLength);
void PageBell();
// Text for the process's standard output (1) or error (2), as it went out.
void PageOutput(int stream, const char* bytes, std::size_t length);
// The next key, or PageBreak when the player asked for a break instead: waits without
// holding the page.
inline constexpr int PageBreak = -1;
int PageReadKey();
void PageDiscardKeys();
// Where the page sets the break flag when the player asks for a break.
void PageSetBreakFlag(volatile std::sig_atomic_t* flag);
// Lets the page draw and take input for a moment.
void PageYield();
void PageHandBack(const std::uint8_t* bytes, std::size_t length);

// The file's bytes to the page, if they changed since it last had them.
void HandBackWrittenFile();

}  // namespace kelvano
