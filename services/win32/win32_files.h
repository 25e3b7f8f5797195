// The Win32 file host below its numbered handles: calls on Windows handles, and the one
// table from Win32 errors to DOS error numbers. Tests reach the handles through here.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kelvano::win32 {

// Win32 error               DOS number
// 2, 3, 4, 5, 6             the same: file or path not found, too many open files, access
//                           denied, invalid handle
// SHARING_VIOLATION (32),   5   access denied, as DOS's open answers when another holds
//  LOCK_VIOLATION (33)          the file
// WRITE_PROTECT (19) to     150 to 162: DOS's critical errors 0 to 12 are Win32's 19 to
//  GEN_FAILURE (31)             31, in the same order
// HANDLE_DISK_FULL (39),    101 disk write error
//  DISK_FULL (112)
// anything else             162 general failure
std::uint16_t DosErrorOf(DWORD error);

// Opens an existing file for reading and writing; while it is open, others may read it
// but not write it, so two patchers cannot interleave. Returns 0 or the DOS error number.
std::uint16_t OpenExisting(const char* name, HANDLE& file);

// Which file a handle reaches, its size and its last write, from one system call.
struct FileDescription {
  std::uint64_t Volume;
  std::uint64_t Index;
  std::int64_t Size;
  std::uint64_t LastWrite;  // 100 ns units since 1601
};
std::uint16_t Describe(HANDLE file, FileDescription& description);

// Sends what the system holds for the file to the disk.
std::uint16_t Flush(HANDLE file);

// Cuts the file to size bytes or lengthens it; the position ends at size.
std::uint16_t SetSize(HANDLE file, std::int64_t size);

// The Windows handle behind one of the host's numbers; INVALID_HANDLE_VALUE for a number
// that is not open.
HANDLE HandleOf(int number);

}  // namespace kelvano::win32
