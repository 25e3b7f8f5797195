// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Finds the four stick routines of a known game version by their BA 01 02 signature
// (MOV DX, 0201h: the game port).
#pragma once

#include <cstdint>
#include <string_view>

#include "patcher/patch_table.h"
#include "services/host_files.h"

namespace kelvano {

inline constexpr int StickTableSize = 101;

// Offsets of the signature's BAh byte, in file order; StickCount of them are from the
// last scan.
extern std::int32_t StickOffsets[StickTableSize];
extern std::int16_t StickCount;
inline std::int32_t AnchorOffset() { return StickOffsets[0]; }

// The file the last scan read, so the patch can make sure it writes that one.
extern HostFileId ScannedFile;
// The bytes the last scan saw from AnchorOffset on, up to PatchReach or the end of the
// file: the patch writes only where they still stand.
extern std::uint8_t ScannedSpan[PatchReach];
extern std::int32_t ScannedSpanCount;

// The scan's own state.
extern std::int32_t ScanPos;
extern std::uint8_t ScanByte;

// The patch's scan opens the file as the patch does and shows its progress; the check's
// opens it to read only and shows nothing.
enum class ScanFor : std::uint8_t { Patch, Check };

// Reads the whole file once, growing a line of progress dots; true for exactly four
// matches. A file with more matches than the table holds stores the first 101.
bool LocateStickRoutines(std::string_view name, ScanFor use = ScanFor::Patch);

}  // namespace kelvano
