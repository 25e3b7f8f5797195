#include <windows.h>

#include <algorithm>
#include <array>

#include "services/host_files.h"
#include "services/run_error.h"
#include "services/win32/win32_files.h"

namespace kelvano {

namespace win32 {

std::uint16_t DosErrorOf(DWORD error) {
  auto number = [](RunError e) { return static_cast<std::uint16_t>(e); };
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return number(RunError::FileNotFound);
    case ERROR_PATH_NOT_FOUND: return number(RunError::PathNotFound);
    case ERROR_TOO_MANY_OPEN_FILES: return number(RunError::TooManyOpenFiles);
    // The lock violation is another patcher's lock (LockExclusive).
    case ERROR_ACCESS_DENIED: case ERROR_LOCK_VIOLATION: return number(RunError::AccessDenied);
    case ERROR_INVALID_HANDLE: return number(RunError::InvalidHandle);
    case ERROR_HANDLE_DISK_FULL: case ERROR_DISK_FULL: return number(RunError::DiskWriteError);
    default:
      // Win32 19 to 32 are DOS's critical errors 0 to 13, the sharing violation last.
      if (error >= ERROR_WRITE_PROTECT && error <= ERROR_SHARING_VIOLATION)
        return static_cast<std::uint16_t>(number(RunError::WriteProtectedDisk) + (error - ERROR_WRITE_PROTECT));
      return number(RunError::GeneralFailure);
  }
}

namespace {

std::uint16_t LastError() { return DosErrorOf(GetLastError()); }

std::uint64_t Joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

}  // namespace

std::uint16_t OpenExisting(const char* name, HANDLE& file, FileAccess access) {
  const DWORD wanted = access == FileAccess::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  file = CreateFileA(name, wanted, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? LastError() : 0;
}

RunCause DenialCause(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return RunCause::None;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return RunCause::Folder;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return RunCause::ReadOnlyFile;
  return RunCause::OtherUsersFile;
}

HostResult LockExclusive(HANDLE file) {
  // Windows locks bind every handle, this program's own included: a lock on the data
  // would stop the scan's reads through its own open.
  constexpr std::uint64_t LockByte = std::uint64_t{1} << 62;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(LockByte);
  at.OffsetHigh = static_cast<DWORD>(LockByte >> 32);
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return {0, 0};
  // Some redirectors and user-mode file systems have no locks: the patch goes on unlocked.
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return {1, 0};
  return {0, DosErrorOf(error)};
}

// Windows counts 100 ns steps from 1601.
std::int64_t NsSince1970(LARGE_INTEGER time) {
  constexpr std::int64_t StepsFrom1601To1970 = 116444736000000000;
  return (time.QuadPart - StepsFrom1601To1970) * 100;
}

std::uint16_t Describe(HANDLE file, HostFileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO times;
  if (!GetFileInformationByHandle(file, &info) ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times))
    return LastError();
  id = {info.dwVolumeSerialNumber, Joined(info.nFileIndexHigh, info.nFileIndexLow),
                 static_cast<std::int64_t>(Joined(info.nFileSizeHigh, info.nFileSizeLow)),
                 NsSince1970(times.LastWriteTime), NsSince1970(times.ChangeTime)};
  return 0;
}

std::uint16_t Flush(HANDLE file) { return FlushFileBuffers(file) ? 0 : LastError(); }

std::uint16_t SetSize(HANDLE file, std::int64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return LastError();
  return 0;
}

namespace {

// Numbers 0 to 4 are DOS's standard devices, so the host's own start above them; as many
// as DOS's usual FILES=20 leaves a program.
constexpr int FirstNumber = 5;
std::array<HANDLE, 15> OpenFiles = [] {
  std::array<HANDLE, 15> files;
  files.fill(INVALID_HANDLE_VALUE);
  return files;
}();

}  // namespace

HANDLE HandleOf(int number) {
  const int slot = number - FirstNumber;
  if (slot < 0 || slot >= static_cast<int>(OpenFiles.size())) return INVALID_HANDLE_VALUE;
  return OpenFiles[static_cast<std::size_t>(slot)];
}

}  // namespace win32

namespace {

HostResult Failed() { return {0, win32::DosErrorOf(GetLastError())}; }

}  // namespace

HostResult HostOpenExisting(const char* name, FileAccess access) {
  HANDLE* slot = std::find(win32::OpenFiles.begin(), win32::OpenFiles.end(), INVALID_HANDLE_VALUE);
  if (slot == win32::OpenFiles.end()) return {0, static_cast<std::uint16_t>(RunError::TooManyOpenFiles)};
  const std::uint16_t error = win32::OpenExisting(name, *slot, access);
  if (error == static_cast<std::uint16_t>(RunError::AccessDenied)) return {0, error, win32::DenialCause(name)};
  if (error != 0) return {0, error};
  return {win32::FirstNumber + (slot - win32::OpenFiles.begin()), 0};
}

HostResult HostFileSize(int handle) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(win32::HandleOf(handle), &size)) return Failed();
  return {size.QuadPart, 0};
}

HostResult HostIdentify(int handle, HostFileId& id) {
  return {0, win32::Describe(win32::HandleOf(handle), id)};
}

HostResult HostFlush(int handle) { return {0, win32::Flush(win32::HandleOf(handle))}; }

HostResult HostSetSize(int handle, std::int64_t size) { return {0, win32::SetSize(win32::HandleOf(handle), size)}; }

HostResult HostLockExclusive(int handle) { return win32::LockExclusive(win32::HandleOf(handle)); }

HostResult HostSeek(int handle, std::int64_t offset) {
  LARGE_INTEGER at;
  LARGE_INTEGER now;
  at.QuadPart = offset;
  if (!SetFilePointerEx(win32::HandleOf(handle), at, &now, FILE_BEGIN)) return Failed();
  return {now.QuadPart, 0};
}

HostResult HostRead(int handle, void* buffer, std::size_t count) {
  DWORD got = 0;
  if (!ReadFile(win32::HandleOf(handle), buffer, static_cast<DWORD>(count), &got, nullptr)) return Failed();
  return {got, 0};
}

HostResult HostWrite(int handle, const void* bytes, std::size_t count) {
  DWORD written = 0;
  // A failed write still says how much of it went in.
  if (!WriteFile(win32::HandleOf(handle), bytes, static_cast<DWORD>(count), &written, nullptr))
    return {written, win32::DosErrorOf(GetLastError())};
  return {written, 0};
}

HostResult HostClose(int handle) {
  const HANDLE file = win32::HandleOf(handle);
  if (file == INVALID_HANDLE_VALUE) return {0, static_cast<std::uint16_t>(RunError::InvalidHandle)};
  win32::OpenFiles[static_cast<std::size_t>(handle - win32::FirstNumber)] = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) return Failed();
  return {0, 0};
}

std::uint16_t HostFindEntry(const char* name) {
  if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return 0;
  return win32::DosErrorOf(GetLastError());
}

}  // namespace kelvano
