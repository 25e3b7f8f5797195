/*
 * Holds one block of the file at a time and refills it as soon as its last byte is taken, so the
 * unread bytes can be viewed without a read. Remaining, set from the length at opening, decides
 * where reading ends. BufOpen allocates the block and BufClose frees it, so other calls belong
 * between them.
 */
#include "buffile/buffered_file.h"

#include "services/runtime.h"

namespace kelvano {

namespace {

// The next block, from where the last one ended. A file that shrank and has nothing more
// to give ends the reading here, so no byte outside the valid part is ever handed out.
void ReadBlock(BufferedFile& file) {
  const std::int32_t count = FileReadBlock(file.DataFile, file.BufPtr, BufBlockSize);
  CheckPending();
  file.BufCount = static_cast<std::int16_t>(count);
  file.BufPos = 0;
  if (count == 0) file.AtEnd = true;
}

void BufFlush(BufferedFile& file) {
  if (file.BufPos <= 0) return;
  FileWriteBlock(file.DataFile, file.BufPtr, file.BufPos);
  CheckPending();
  file.BufPos = 0;
}

}  // namespace

void BufOpen(BufferedFile& file, std::string_view name, FileAccess access) {
  file.BufPtr = static_cast<std::uint8_t*>(AllocBlock(BufBlockSize));
  file.FileName = std::string(name.substr(0, MaxText));
  FileBind(file.DataFile, file.FileName);
  FileOpen(file.DataFile, 1, access);
  CheckPending();
  const std::int32_t length = FileLength(file.DataFile);
  CheckPending();
  file.Remaining = length;
  file.BufPos = 0;
  file.BufMode = 0;
  file.AtEnd = length == 0;
  if (!file.AtEnd) ReadBlock(file);
}

std::int32_t BufSize(BufferedFile& file) {
  const std::int32_t length = FileLength(file.DataFile);
  CheckPending();
  return length;
}

void BufGetByte(BufferedFile& file, std::uint8_t& byte) {
  if (file.AtEnd) {
    byte = 0;
    return;
  }
  byte = file.BufPtr[file.BufPos];
  ++file.BufPos;
  --file.Remaining;
  // With 2049 bytes, the 2048th leaves Remaining at 1 and loads the second block; the next leaves
  // 0 and sets AtEnd without another read.
  if (file.Remaining > 0) {
    if (file.BufPos == file.BufCount) ReadBlock(file);
  } else {
    file.AtEnd = true;
  }
}

void BufSkip(BufferedFile& file, std::int32_t count) {
  if (count <= 0) return;
  // Keeps BufPos from passing BufCount, since the refill below tests for equality only.
  IndexCheck(count, 1, BufUnread(file).Size);
  file.BufPos += count;
  file.Remaining -= count;
  if (file.Remaining > 0) {
    if (file.BufPos == file.BufCount) ReadBlock(file);
  } else {
    file.AtEnd = true;
  }
}

void BufClose(BufferedFile& file) {
  // Pending bytes go out through DataFile, so this comes before FileClose.
  if (file.BufMode == 1) BufFlush(file);
  FileClose(file.DataFile);
  CheckPending();
  FreeBlock(file.BufPtr, BufBlockSize);
}

}  // namespace kelvano
