// The dialogue's own lines, as the screen shows them (without their indent): the patch's
// last line stands with its outcome in patcher/outcome.h. The documents list the same,
// and a test holds them to these.
#pragma once

#include <string_view>

namespace kelvano {

inline constexpr std::string_view NotFoundLine = "Can't Find RB.EXE";
inline constexpr std::string_view CompleteLine = "Patch Complete";
inline constexpr std::string_view CancelledLine = "Patch Cancelled";

inline constexpr std::string_view DialogueLines[] = {NotFoundLine, CompleteLine, CancelledLine};

}  // namespace kelvano
