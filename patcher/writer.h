// The one step that changes the target.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/files.h"

namespace kelvano {

extern RecordFile PatchFile;
// Set when the scan did not recognise the target; never cleared.
extern bool NotPatched;

// Scans the named file and, when it is a known version, writes the build's table into it
// in place. Returns on both outcomes; a failed operation stops the program.
void PatchTarget(std::string_view name);

// One checked one-byte write at PatchFile's position.
void PutByte(std::uint8_t byte);

}  // namespace kelvano
