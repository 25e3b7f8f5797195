// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The writes that make a recognised target call the driver through interrupt 66h, as
// distances from the first signature match. Both variants' data lives here; each program
// selects its own in variant_table.cc to write, and keeps the other's only to know it.
#pragma once

#include <cstdint>
#include <span>

namespace kelvano {

struct PatchRecord {
  std::int32_t Delta;                   // from AnchorOffset, never negative
  std::span<const std::uint8_t> Bytes;  // 1 to 16 bytes, to consecutive offsets
};

using PatchTable = std::span<const PatchRecord>;

// One past the last byte either table writes, from AnchorOffset: how far the scan keeps
// what it saw, so that the patch can tell whether it still stands.
inline constexpr std::int32_t PatchReach = 0x2A9;

// The table of the variant this program was built as, the only one it writes; the other
// program's it reads only to tell its patch in a target (OtherRow, patcher/variants.h).
extern const PatchTable BuildPatchTable;

namespace tables {

inline constexpr std::uint8_t ZeroByte[] = {0x00};
inline constexpr std::uint8_t Byte0E[] = {0x0E};
// PUSH AX; MOV AX,0100h; INT 66h; POP AX; NOP
inline constexpr std::uint8_t FirstCall[] = {0x50, 0xB8, 0x00, 0x01, 0xCD, 0x66, 0x58, 0x90};
// PUSH AX; XOR AX,AX; INT 66h; POP AX; NOP; NOP
inline constexpr std::uint8_t SecondCall[] = {0x50, 0x31, 0xC0, 0xCD, 0x66, 0x58, 0x90, 0x90};

inline constexpr std::uint8_t Stick1Button2Byte[] = {0x03};
// 0D, then XOR AX,AX; JMP SHORT +2B8h; nine NOPs
inline constexpr std::uint8_t Stick1Button2Tail[] = {0x0D, 0x31, 0xC0, 0xEB, 0x18, 0x90, 0x90,
                                                     0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
// 02, then JZ +29Fh; MOV AL,[2BA5h]; OR AL,AL; JZ +2B8h; MOV CX,[BP+6]; AND CX,3
inline constexpr std::uint8_t Stick2Button1Tail[] = {0x02, 0x74, 0x03, 0xA0, 0xA5, 0x2B,
                                                     0x0A, 0xC0, 0x74, 0x15, 0x8B, 0x4E,
                                                     0x06, 0x83, 0xE1, 0x03};

inline constexpr PatchRecord Variant1[] = {
    {0x1B, ZeroByte},          {0x55, Byte0E},
    {0x64, FirstCall},         {0xFF, SecondCall},
    {0x299, Stick1Button2Byte}, {0x29B, Stick1Button2Tail},
};

inline constexpr PatchRecord Variant2[] = {
    {0x1B, ZeroByte},  {0x55, Byte0E},     {0x64, FirstCall},
    {0xFF, SecondCall}, {0x299, Stick2Button1Tail},
};

}  // namespace tables

}  // namespace kelvano
