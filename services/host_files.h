// What the file services need of the host, with failures already as DOS error numbers.
// Each host implements it in its own folder, beside the others: posix/, win32/ and
// dos/host_files.cc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "services/run_error.h"

namespace kelvano {

struct HostResult {
  std::int64_t Value;   // a handle, a size, a position or a byte count
  std::uint16_t Error;  // 0 on success
  RunCause Cause = RunCause::None;  // of Error, where the host can tell it
};

enum class FileAccess : std::uint8_t { ReadWrite, ReadOnly };

// A name as the host is given it: at most this many characters, then a zero.
inline constexpr std::size_t MaxPath = 79;

// The attributes of a directory entry, as DOS keeps them.
namespace attribute {
inline constexpr std::uint16_t ReadOnly = 0x01, Hidden = 0x02, System = 0x04, VolumeLabel = 0x08, Folder = 0x10,
                               Archive = 0x20;
// What a program may set on a file.
inline constexpr std::uint16_t Settable = ReadOnly | Hidden | System | Archive;
// A search for any kind of entry.
inline constexpr std::uint16_t AnyKind = Settable | VolumeLabel | Folder;
}  // namespace attribute

// A bare name means the current directory and matches as DOS does: the exact name, else
// the first entry that equals it without regard to case, in byte order. Never creates. A
// symbolic link that another user put in a folder that others can write is not followed: 5.
HostResult HostOpenExisting(const char* name, FileAccess access = FileAccess::ReadWrite);
HostResult HostFileSize(int handle);            // leaves the position where it was
HostResult HostSeek(int handle, std::int64_t offset);
HostResult HostRead(int handle, void* buffer, std::size_t count);
// May complete short. A failed write's Value is how many of the bytes may have landed all
// the same, so that a put-back can cover them.
HostResult HostWrite(int handle, const void* bytes, std::size_t count);
HostResult HostClose(int handle);
// Until the written bytes are on the storage; a file system that cannot flush is no failure.
HostResult HostFlush(int handle);
// Cuts the file back to (or extends it to) size bytes.
HostResult HostSetSize(int handle, std::int64_t size);
// An exclusive lock that lasts until the handle is closed; 5 when another holder has it.
// A file system without locks gives no error: the lock is then only not there, and Value
// is 1 to say so.
HostResult HostLockExclusive(int handle);
// Which file a handle reaches, whatever name led to it, and what it looked like then.
struct HostFileId {
  std::uint64_t Device;
  std::uint64_t Inode;
  std::int64_t Size;
  std::int64_t ModifiedNs;  // content last changed
  std::int64_t ChangedNs;   // content or status last changed
  // The same file, whatever happened to it since.
  bool SameFileAs(const HostFileId& other) const { return Device == other.Device && Inode == other.Inode; }
  friend bool operator==(const HostFileId&, const HostFileId&) = default;
};
HostResult HostIdentify(int handle, HostFileId& id);
// 0 when an entry of that name exists, of any kind; else the error number.
std::uint16_t HostFindEntry(const char* name);

}  // namespace kelvano
