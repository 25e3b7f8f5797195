// The Win32 file host below its numbered handles: calls on Windows handles, and the one
// table from Win32 errors to DOS error numbers. Tests reach the handles through here.
#pragma once

#include <windows.h>

#include <cstdint>

#include "services/host_files.h"

namespace kelvano::win32 {

// Win32 error               DOS number
// 2, 3, 4, 5, 6             the same: file or path not found, too many open files, access
//                           denied, invalid handle
// LOCK_VIOLATION (33)       5   access denied: another patcher's lock (LockExclusive)
// WRITE_PROTECT (19) to     150 to 163: DOS's critical errors 0 to 13 are Win32's 19 to
//  SHARING_VIOLATION (32)       32, in the same order, the sharing violation (163) last
// HANDLE_DISK_FULL (39),    101 disk write error
//  DISK_FULL (112)
// anything else             162 general failure
std::uint16_t DosErrorOf(DWORD error);

// Opens an existing file for reading and writing (or reading only), shared with other
// readers and writers as a DOS open is. Returns 0 or the DOS error number.
std::uint16_t OpenExisting(const char* name, HANDLE& file, FileAccess access = FileAccess::ReadWrite);

// Which cause of access denied an open met: Win32 says ERROR_ACCESS_DENIED alike for a
// folder, a file with the read-only attribute and one whose security settings deny this
// account, so the name's attributes tell them apart; the last is what is left.
RunCause DenialCause(const char* name);

// One patcher at a time: an exclusive lock on a byte far past any end of file, which no
// read or write meets, held until the handle is closed. 5 when another handle holds it;
// value 1 where the file system has no locks.
HostResult LockExclusive(HANDLE file);

// Which file a handle reaches (volume and file index), its size and its times.
std::uint16_t Describe(HANDLE file, HostFileId& id);

// Sends what the system holds for the file to the disk.
std::uint16_t Flush(HANDLE file);

// Cuts the file to size bytes or lengthens it; the position ends at size.
std::uint16_t SetSize(HANDLE file, std::int64_t size);

// The Windows handle behind one of the host's numbers; INVALID_HANDLE_VALUE for a number
// that is not open.
HANDLE HandleOf(int number);

}  // namespace kelvano::win32
