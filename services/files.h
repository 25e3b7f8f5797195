// File variables, the heap block and the directory search, with the behaviour the rest of
// the program relies on. A failed operation leaves its number in PendingError; the caller
// makes CheckPending at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/host_files.h"

namespace kelvano {

enum class FileState : std::uint8_t { NeverBound = 0, Closed, Open };

// A file of fixed-size records; all zero means never bound.
struct RecordFile {
  std::uint16_t Handle;
  FileState State;
  std::uint16_t RecordSize;
  bool OnStandardInput;  // opened with an empty name: handle 0, never closed
  std::array<char, MaxPath + 1> Name;  // zero-terminated
};

void FileBind(RecordFile& file, std::string_view name);
// Opens the existing file, for reading and writing unless asked otherwise; never creates
// or truncates.
void FileOpen(RecordFile& file, std::uint16_t recordSize, FileAccess access = FileAccess::ReadWrite);
// Size in records. A size beyond the signed 32-bit range stops the program with 215 here.
std::int32_t FileLength(RecordFile& file);
void FileSetPos(RecordFile& file, std::int32_t record);
void FileWriteRecord(RecordFile& file, const void* record);
// Reads up to count records in one request; returns how many whole records came.
std::int32_t FileReadBlock(RecordFile& file, void* buffer, std::int32_t count);
// Writes up to count records in one request; returns how many whole records were written,
// or after a failure how many may have been.
std::int32_t FileWriteBlock(RecordFile& file, const void* records, std::int32_t count);
void FileClose(RecordFile& file);
// The file an open variable reaches, to tell whether a name still leads to the same one
// and whether it changed in between.
HostFileId FileIdentity(RecordFile& file);
// Until what was written is on the storage.
void FileFlush(RecordFile& file);
// The file cut back to size records.
void FileSetSize(RecordFile& file, std::int32_t records);
// Keeps every other patcher off the file until it is closed: 5 when one is at work. False
// when the file system has no locks, and none is held.
bool FileLock(RecordFile& file);

// 203 when the heap has no room; FreeBlock of anything else than a live block: 204.
void* AllocBlock(std::size_t size);
void FreeBlock(void* block, std::size_t size);

// The directory search's result area; nothing in the program reads it.
struct EntryRecord {
  std::array<std::uint8_t, 43> Bytes;
};

// The outcome of the last FindEntry: 0 when found, else the host's error number.
extern std::uint16_t SearchError;

// Attribute mask 3Fh asks for entries of every kind.
void FindEntry(std::string_view name, std::uint16_t attributeMask, EntryRecord& entry);

}  // namespace kelvano
