#include "patcher/locator.h"

#include "buffile/buffered_file.h"
#include "services/console.h"
#include "services/runtime.h"

namespace kelvano {

std::int32_t StickOffsets[StickTableSize] = {};
std::int16_t StickCount = 0;
std::int32_t ScanPos = 0;
std::uint8_t ScanByte = 0;

namespace {

constexpr int DotsPerLine = 40;

void TakeByte(BufferedFile& file) {
  BufGetByte(file, ScanByte);
  ScanPos = CheckedAdd(ScanPos, 1);
}

void RecordMatch() {
  const std::int32_t offset = CheckedSub(ScanPos, 3);
  if (StickCount >= StickTableSize) return;  // the table is full: the result is false anyway
  IndexCheck(StickCount, 0, StickTableSize - 1);
  StickOffsets[StickCount] = offset;
  StickCount = CheckedAdd16(StickCount, 1);
}

// One pass: a byte, a dot when due, and the rest of an attempt at BA 01 02 that never
// backs up over a byte that failed.
void ScanPass(BufferedFile& file, std::int32_t dotStep, std::int32_t& dotCount) {
  TakeByte(file);
  dotCount = CheckedAdd(dotCount, 1);
  if (dotCount > dotStep) {
    WriteChar('.');
    CheckPending();
    dotCount = 0;
  }
  if (ScanByte != 0xBA) return;
  TakeByte(file);
  if (ScanByte != 0x01) return;
  TakeByte(file);
  if (ScanByte != 0x02) return;
  RecordMatch();
}

}  // namespace

bool LocateStickRoutines(std::string_view name) {
  BufferedFile file{};
  BufOpen(file, name);
  StickCount = 0;
  ScanPos = 0;
  std::int32_t dotCount = 0;
  const std::int32_t dotStep = BufSize(file) / DotsPerLine;
  WriteText("  Locating Stick Routines.");
  CheckPending();
  while (!BufAtEnd(file)) ScanPass(file, dotStep, dotCount);
  BufClose(file);
  const bool recognised = StickCount == 4;
  EndLine();
  CheckPending();
  return recognised;
}

}  // namespace kelvano
