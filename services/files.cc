#include "services/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "services/host_files.h"
#include "services/runtime.h"

namespace kelvano {

std::uint16_t SearchError = 0;

namespace {

void Fail(RunError number) {
  PendingError = static_cast<std::uint16_t>(number);
  PendingCause = RunCause::None;
}

bool Failed(const HostResult& result) {
  if (result.Error == 0) return false;
  PendingError = result.Error;
  PendingCause = result.Cause;
  return true;
}

bool IsOpen(const RecordFile& file) {
  if (file.State == FileState::Open) return true;
  Fail(RunError::FileNotOpen);
  return false;
}

// The heap blocks now given out, so that a stray FreeBlock is caught.
constexpr int MaxLiveBlocks = 4;
void* LiveBlocks[MaxLiveBlocks] = {};

}  // namespace

void FileBind(RecordFile& file, std::string_view name) {
  file = RecordFile{};
  file.State = FileState::Closed;
  const std::size_t length = std::min(name.size(), MaxPath);
  std::copy_n(name.data(), length, file.Name.data());
  file.Name[length] = '\0';
}

void FileOpen(RecordFile& file, std::uint16_t recordSize, FileAccess access) {
  if (file.State == FileState::NeverBound) return Fail(RunError::FileNotAssigned);
  if (file.State == FileState::Open) FileClose(file);
  file.State = FileState::Closed;
  if (file.Name[0] == '\0') {
    file.Handle = 0;
    file.OnStandardInput = true;
  } else {
    const HostResult opened = HostOpenExisting(file.Name.data(), access);
    if (Failed(opened)) return;
    file.Handle = static_cast<std::uint16_t>(opened.Value);
    file.OnStandardInput = false;
  }
  file.RecordSize = recordSize;
  file.State = FileState::Open;
}

std::int32_t FileLength(RecordFile& file) {
  if (!IsOpen(file)) return 0;
  const HostResult size = HostFileSize(file.Handle);
  if (Failed(size)) return 0;
  if (size.Value > std::numeric_limits<std::int32_t>::max())
    FailureStop(RunError::ArithmeticOverflow);  // offsets are 32-bit: never scan a wrapped size
  return static_cast<std::int32_t>(size.Value / file.RecordSize);
}

void FileSetPos(RecordFile& file, std::int32_t record) {
  if (!IsOpen(file)) return;
  Failed(HostSeek(file.Handle, static_cast<std::int64_t>(record) * file.RecordSize));
}

void FileWriteRecord(RecordFile& file, const void* record) {
  if (!IsOpen(file)) return;
  const HostResult written = HostWrite(file.Handle, record, file.RecordSize);
  if (Failed(written)) return;
  if (written.Value != file.RecordSize) Fail(RunError::DiskWriteError);
}

std::int32_t FileReadBlock(RecordFile& file, void* buffer, std::int32_t count) {
  if (!IsOpen(file)) return 0;
  if (count <= 0) return 0;
  const HostResult got = HostRead(file.Handle, buffer, static_cast<std::size_t>(count) * file.RecordSize);
  if (Failed(got)) return 0;
  return static_cast<std::int32_t>(got.Value / file.RecordSize);
}

std::int32_t FileWriteBlock(RecordFile& file, const void* records, std::int32_t count) {
  if (!IsOpen(file)) return 0;
  if (count <= 0) return 0;
  const HostResult written =
      HostWrite(file.Handle, records, static_cast<std::size_t>(count) * file.RecordSize);
  Failed(written);
  // Of a failed write, a record partly landed counts whole: the put-back covers it.
  const std::int64_t whole = written.Error == 0 ? written.Value / file.RecordSize
                                                : (written.Value + file.RecordSize - 1) / file.RecordSize;
  return static_cast<std::int32_t>(std::min<std::int64_t>(whole, count));
}

HostFileId FileIdentity(RecordFile& file) {
  HostFileId id{};
  if (IsOpen(file)) Failed(HostIdentify(file.Handle, id));
  return id;
}

void FileFlush(RecordFile& file) {
  if (IsOpen(file)) Failed(HostFlush(file.Handle));
}

void FileSetSize(RecordFile& file, std::int32_t records) {
  if (IsOpen(file)) Failed(HostSetSize(file.Handle, static_cast<std::int64_t>(records) * file.RecordSize));
}

bool FileLock(RecordFile& file) {
  if (!IsOpen(file)) return false;
  const HostResult locked = HostLockExclusive(file.Handle);
  return !Failed(locked) && locked.Value == 0;
}

void FileClose(RecordFile& file) {
  if (!IsOpen(file)) return;
  file.State = FileState::Closed;
  if (file.OnStandardInput) return;
  Failed(HostClose(file.Handle));
}

void* AllocBlock(std::size_t size) {
  if (size == 0) return nullptr;
  void** slot = std::find(std::begin(LiveBlocks), std::end(LiveBlocks), nullptr);
  void* block = slot == std::end(LiveBlocks) ? nullptr : std::malloc(size);
  if (block == nullptr) FailureStop(RunError::HeapOverflow);
  *slot = block;
  return block;
}

void FreeBlock(void* block, std::size_t) {
  void** slot = std::find(std::begin(LiveBlocks), std::end(LiveBlocks), block);
  if (block == nullptr || slot == std::end(LiveBlocks)) FailureStop(RunError::InvalidBlock);
  *slot = nullptr;
  std::free(block);
}

void FindEntry(std::string_view name, std::uint16_t, EntryRecord& entry) {
  char path[MaxPath + 1];
  const std::size_t length = std::min(name.size(), MaxPath);
  std::copy_n(name.data(), length, path);
  path[length] = '\0';
  SearchError = HostFindEntry(path);
  if (SearchError != 0) return;
  // The result area's last 13 bytes hold the found name, length first.
  entry.Bytes = {};
  const std::size_t shown = std::min<std::size_t>(length, 12);
  entry.Bytes[30] = static_cast<std::uint8_t>(shown);
  std::memcpy(&entry.Bytes[31], path, shown);
}

}  // namespace kelvano
