// The one step that changes the target.
#pragma once

#include <string_view>

#include "patcher/outcome.h"
#include "services/files.h"

namespace kelvano {

extern RecordFile PatchFile;

// Scans the named file and does what the outcome table says for what it holds: writes the
// build's table into it in place, whole, or leaves it as it is; says so, and returns the
// outcome. A failed operation stops the program, with the target put back as it was.
const Outcome& PatchTarget(std::string_view name);

}  // namespace kelvano
