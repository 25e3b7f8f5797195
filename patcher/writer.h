// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The one step that changes the target.
#pragma once

#include <string_view>

#include "services/files.h"

namespace kelvano {

extern RecordFile PatchFile;
// Set when the scan did not recognise the target; never cleared.
extern bool NotPatched;
// Set when the target carries the other program's patch and was left as it was.
extern bool HoldsOtherPatch;

// Scans the named file and, when it is a known version, writes the build's table into it
// in place: whole, or not at all. Returns on both outcomes; a failed operation stops the
// program, with the target put back as it was.
void PatchTarget(std::string_view name);

}  // namespace kelvano
