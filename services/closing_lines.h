// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The dialogue's own lines, as the screen shows them (without their indent): the patch's
// last line stands with its outcome in patcher/outcome.h. The documents list the same,
// and a test holds them to these.
#pragma once

#include <string_view>

#include "services/host_text.h"

namespace kelvano {

inline constexpr std::string_view NotFoundLine = "Can't Find RB.EXE";
inline constexpr std::string_view CompleteLine = "Patch Complete";
inline constexpr std::string_view CancelledLine = "Patch Cancelled";

inline constexpr std::string_view DialogueLines[] = {NotFoundLine, CompleteLine, CancelledLine};

// Not a closing line: the check's one line where the folder holds no RB.EXE, the commonest
// mistake, in the dialogue's words; its status is a file not found's.
inline constexpr HostText CheckNotFoundLine = {"Can't Find RB.EXE: run the program in the game's folder", Same,
                                               "Can't Find RB.EXE: run the program in the game's directory",
                                               "Can't Find RB.EXE: the file chosen is not named RB.EXE"};

}  // namespace kelvano
