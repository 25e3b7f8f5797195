// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Reads an existing file one byte at a time through a 2048-byte heap buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/files.h"

namespace kelvano {

inline constexpr std::int32_t BufBlockSize = 2048;

struct BufferedFile {
  std::string FileName;
  std::int32_t BufPos;      // next byte to hand out, 0 to BufCount
  std::int16_t BufCount;    // valid bytes in the buffer
  std::int32_t Remaining;   // bytes of the file not yet handed out
  bool AtEnd;               // the last byte has been handed out (at once for an empty file)
  RecordFile DataFile;
  std::uint8_t* BufPtr;
  std::uint8_t BufMode;     // 0 reading; 1 would mean BufPos bytes wait to be written
};

void BufOpen(BufferedFile& file, std::string_view name, FileAccess access = FileAccess::ReadWrite);
// Asks the host each time; the file may have grown since BufOpen.
std::int32_t BufSize(BufferedFile& file);
// The next byte, or 0 once the end has been reached.
void BufGetByte(BufferedFile& file, std::uint8_t& byte);
inline bool BufAtEnd(const BufferedFile& file) { return file.AtEnd; }

// The bytes the next BufGetByte calls would hand out without another block read; empty at
// the end. A file that grew ends at its size at BufOpen, so the view may stop short of
// BufCount.
struct BufBytes {
  const std::uint8_t* Data;
  std::int32_t Size;
};
inline BufBytes BufUnread(const BufferedFile& file) {
  if (file.AtEnd) return {nullptr, 0};
  const std::int32_t inBuffer = file.BufCount - file.BufPos;
  return {file.BufPtr + file.BufPos, inBuffer < file.Remaining ? inBuffer : file.Remaining};
}
// Hands out the first count bytes of BufUnread at once (0 <= count <= its Size), reading
// the next block or reaching the end exactly as count BufGetByte calls would.
void BufSkip(BufferedFile& file, std::int32_t count);
void BufClose(BufferedFile& file);

}  // namespace kelvano
