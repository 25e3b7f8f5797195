// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The file services' host calls in the page: RB.EXE is the file the player chose, its bytes
// held in this run's memory under the name it was chosen by. Nothing else is there, so the
// only failures are a name that is not that one and a file too large to have been read.

#include "services/host_files.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/dos_names.h"
#include "services/web/page.h"

namespace kelvano {

namespace {

constexpr std::uint16_t FileNotFoundError = 2;
constexpr std::uint16_t InvalidHandleError = 6;
constexpr std::uint16_t ReadError = static_cast<std::uint16_t>(RunError::DiskReadError);
constexpr std::uint16_t NoRoom = static_cast<std::uint16_t>(RunError::DiskWriteError);

struct ChosenFile {
  std::vector<char> Name;  // zero-terminated
  std::int64_t Size = 0;   // the file's own size, also where its bytes were not read
  bool Read = false;       // false for a file of 2 GiB or more, refused before it is read
  std::vector<std::uint8_t> Bytes;
  std::int64_t Writes = 0;  // stands in for the time of the last write
  bool HandedBack = true;   // nothing written since the page last got the bytes
};
ChosenFile Chosen;

// Handles as DOS numbers them, past the standard devices that the frame never closes.
constexpr int FirstHandle = 5;
constexpr int MaxHandles = 4;
struct OpenFile {
  bool Open = false;
  std::int64_t Position = 0;
};
OpenFile Handles[MaxHandles];

OpenFile* Find(int handle) {
  const int slot = handle - FirstHandle;
  if (slot < 0 || slot >= MaxHandles || !Handles[slot].Open) return nullptr;
  return &Handles[slot];
}

bool IsTheChosenName(const char* name) {
  if (Chosen.Name.empty()) return false;
  return std::strcmp(name, Chosen.Name.data()) == 0 || SameDosName(name, Chosen.Name.data());
}

}  // namespace

// The page gives the file before main runs: its name and size, then its bytes into the
// buffer this returns (none for a file that is not to be read).
extern "C" EMSCRIPTEN_KEEPALIVE std::uint8_t* kelvano_choose_file(const char* name, double size, int read) {
  Chosen = {};
  Chosen.Name.assign(name, name + std::strlen(name) + 1);
  Chosen.Size = static_cast<std::int64_t>(size);
  Chosen.Read = read != 0;
  if (!Chosen.Read) return nullptr;
  Chosen.Bytes.resize(static_cast<std::size_t>(Chosen.Size));
  return Chosen.Bytes.data();
}

// What was written goes to the page, which offers it for download; once per change.
void HandBackWrittenFile() {
  if (Chosen.HandedBack) return;
  Chosen.HandedBack = true;
  PageHandBack(Chosen.Bytes.data(), Chosen.Bytes.size());
}

HostResult HostOpenExisting(const char* name, FileAccess) {
  if (!IsTheChosenName(name)) return {0, FileNotFoundError};
  for (int slot = 0; slot < MaxHandles; ++slot) {
    if (Handles[slot].Open) continue;
    Handles[slot] = {true, 0};
    return {FirstHandle + slot, 0};
  }
  return {0, static_cast<std::uint16_t>(RunError::TooManyOpenFiles)};
}

HostResult HostFileSize(int handle) {
  if (Find(handle) == nullptr) return {0, InvalidHandleError};
  return {Chosen.Read ? static_cast<std::int64_t>(Chosen.Bytes.size()) : Chosen.Size, 0};
}

HostResult HostSeek(int handle, std::int64_t offset) {
  OpenFile* open = Find(handle);
  if (open == nullptr) return {0, InvalidHandleError};
  open->Position = offset;
  return {offset, 0};
}

HostResult HostRead(int handle, void* buffer, std::size_t count) {
  OpenFile* open = Find(handle);
  if (open == nullptr) return {0, InvalidHandleError};
  if (!Chosen.Read) return {0, ReadError};  // never reached: the size stops the scan first
  const auto size = static_cast<std::int64_t>(Chosen.Bytes.size());
  if (open->Position >= size) return {0, 0};
  const auto got = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size - open->Position));
  std::memcpy(buffer, Chosen.Bytes.data() + open->Position, got);
  open->Position += static_cast<std::int64_t>(got);
  return {static_cast<std::int64_t>(got), 0};
}

HostResult HostWrite(int handle, const void* bytes, std::size_t count) {
  OpenFile* open = Find(handle);
  if (open == nullptr) return {0, InvalidHandleError};
  if (!Chosen.Read) return {0, NoRoom};
  const auto end = static_cast<std::size_t>(open->Position) + count;
  if (end > Chosen.Bytes.max_size()) return {0, NoRoom};
  if (end > Chosen.Bytes.size()) Chosen.Bytes.resize(end);  // the heap's failure stops with 203
  std::memcpy(Chosen.Bytes.data() + open->Position, bytes, count);
  open->Position += static_cast<std::int64_t>(count);
  ++Chosen.Writes;
  Chosen.HandedBack = false;
  return {static_cast<std::int64_t>(count), 0};
}

HostResult HostClose(int handle) {
  OpenFile* open = Find(handle);
  if (open == nullptr) return {0, InvalidHandleError};
  *open = {};
  HandBackWrittenFile();
  return {0, 0};
}

// The bytes are in memory until the page hands them back: there is no storage to reach.
HostResult HostFlush(int handle) {
  return Find(handle) == nullptr ? HostResult{0, InvalidHandleError} : HostResult{0, 0};
}

HostResult HostSetSize(int handle, std::int64_t size) {
  if (Find(handle) == nullptr) return {0, InvalidHandleError};
  if (!Chosen.Read) return {0, NoRoom};
  Chosen.Bytes.resize(static_cast<std::size_t>(size));
  ++Chosen.Writes;
  Chosen.HandedBack = false;
  return {0, 0};
}

// The copy lives in this run's memory, which no other program reaches: the lock is held
// by being the only one.
HostResult HostLockExclusive(int handle) {
  return Find(handle) == nullptr ? HostResult{0, InvalidHandleError} : HostResult{0, 0};
}

// One file, always the same; the count of writes moves as a write time would.
HostResult HostIdentify(int handle, HostFileId& id) {
  const HostResult size = HostFileSize(handle);
  if (size.Error != 0) return size;
  id = {1, 1, size.Value, Chosen.Writes, Chosen.Writes};
  return {0, 0};
}

// A put-back sets the count of writes back, as it sets a time back elsewhere.
HostResult HostSetModified(int handle, std::int64_t modifiedNs) {
  if (Find(handle) == nullptr) return {0, InvalidHandleError};
  Chosen.Writes = modifiedNs;
  return {0, 0};
}

std::uint16_t HostFindEntry(const char* name) { return IsTheChosenName(name) ? 0 : FileNotFoundError; }

}  // namespace kelvano
