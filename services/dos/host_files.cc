// The file services' host calls through DOS (INT 21h). The error numbers are DOS's own,
// except for a device failure, which the critical-error handler turns into 150 and up.

#include "services/host_files.h"

#include "services/dos/runtime/interrupts.h"
#include "services/dos/runtime/vectors.h"
#include "services/run_error.h"

namespace kelvano {

namespace {

using dos::Registers;

constexpr std::uint16_t InvalidFunction = 1;  // a call this DOS does not have
constexpr std::uint16_t NoMoreFiles = 18;
constexpr std::uint16_t SharingViolation = 32;
constexpr std::uint16_t LockViolation = 33;
constexpr std::uint16_t FileNotFoundError = 2;
constexpr std::uint16_t AccessDeniedError = 5;
// The longest run one call moves; a longer request completes short, as a read or write may.
constexpr std::size_t LargestTransfer = 0xFFF0;

// A DOS call whose device failure, if any, is its own: one left from a call made elsewhere
// (a console write, the presence test) is dropped first.
Registers DosCall(Registers r) {
  dos::TakeCriticalError();
  return dos::Dos(r);
}

// The critical-error exit's number for a lock violation, which DOS may raise instead of
// returning 33.
constexpr std::uint16_t CriticalLockViolation = 150 + 0x0E;

// DOS's numbers for another program that holds the file, as the Windows programs say
// them: a sharing violation is the one that the critical-error exit numbers 163, a lock
// violation another's lock, access denied.
std::uint16_t ProgramNumber(std::uint16_t dosError) {
  switch (dosError) {
    case SharingViolation: return static_cast<std::uint16_t>(RunError::SharingViolation);
    case LockViolation: case CriticalLockViolation: return AccessDeniedError;
    default: return dosError;
  }
}

// The failure of the DOS call just made as the program's number; 0 when it succeeded. A
// device failure counts also where the handler had to answer Ignore and DOS reports none.
std::uint16_t FailureOf(const Registers& out) {
  const std::uint16_t critical = dos::TakeCriticalError();
  if (critical != 0) return ProgramNumber(critical);
  return out.carry ? ProgramNumber(out.ax) : 0;
}

HostResult Call(Registers r) {
  const Registers out = DosCall(r);
  const std::uint16_t failure = FailureOf(out);
  return {failure != 0 ? 0 : out.ax, failure};
}

HostResult Position(Registers r) {
  const Registers out = DosCall(r);
  const std::uint16_t failure = FailureOf(out);
  if (failure != 0) return {0, failure};
  return {static_cast<std::int64_t>(std::uint32_t{out.dx} << 16 | out.ax), 0};
}

// LSEEK (42h) to offset counted from whence: 0 the start, 1 here, 2 the end.
HostResult SeekFrom(int handle, std::uint8_t whence, std::uint32_t offset) {
  return Position({.ax = dos::Word(0x42, whence), .bx = static_cast<std::uint16_t>(handle),
                   .cx = static_cast<std::uint16_t>(offset >> 16), .dx = static_cast<std::uint16_t>(offset)});
}

std::uint16_t Transfer(std::size_t count) {
  return static_cast<std::uint16_t>(count < LargestTransfer ? count : LargestTransfer);
}

// A byte that no file of ours reaches, locked to say "a patcher holds this file". DOS's
// sharing modes would also refuse the patcher's own second handle on the file.
constexpr std::uint32_t LockByte = 0x7FFFFFFF;

// LOCK (5Ch) of the lock byte: 00h takes it, 01h gives it back.
Registers LockCall(std::uint8_t action, std::uint16_t handle) {
  return DosCall({.ax = dos::Word(0x5C, action), .bx = handle, .cx = static_cast<std::uint16_t>(LockByte >> 16),
                  .dx = static_cast<std::uint16_t>(LockByte), .si = 0, .di = 1});
}

// The handles this host opened and has not closed, and whether each holds the lock byte.
struct OpenHandle {
  std::uint16_t Handle;
  bool Locked;
};
OpenHandle Opened[8];

// The entry of handle; handle 0, never one of these files, finds a free entry.
OpenHandle* Find(int handle) {
  for (OpenHandle& open : Opened)
    if (open.Handle == handle) return &open;
  return nullptr;
}

void Unlock(OpenHandle& open) {
  if (open.Locked) LockCall(0x01, open.Handle);
  open.Locked = false;
}

// On every way out, while the program's critical-error handler still answers: the locks go
// back and the files are closed. Left to DOS, a write that a failed device refused (a
// write-protected disk) is retried at the exit for ever.
void LeaveFiles() {
  for (OpenHandle& open : Opened) {
    if (open.Handle == 0) continue;
    Unlock(open);
    DosCall({.ax = 0x3E00, .bx = open.Handle});
    open = {};
  }
}

// A write that DOS has taken into its buffers and then cannot write out, as on a
// write-protected disk, fails the close too, and DOS keeps the file's entry in its file
// table until the PC restarts. So the medium is asked first, with a write that DOS makes
// at once and forgets when it fails: the file's own attributes set again (43h), which
// changes no byte on the disk. A folder, whose attributes may not be set, is left to the
// open. Once an open has succeeded after it, the medium is not asked again in the run.
bool MediumTakesWrites;

std::uint16_t ProbeMedium(const char* name) {
  const Registers attributes = DosCall({.ax = 0x4300, .dx = dos::Offset(name)});
  if (const std::uint16_t failure = FailureOf(attributes)) return failure;
  if (attributes.cx & (attribute::Folder | attribute::VolumeLabel)) return 0;
  // Only the bits a program may set go back.
  return FailureOf(DosCall(
      {.ax = 0x4301, .cx = static_cast<std::uint16_t>(attributes.cx & attribute::Settable), .dx = dos::Offset(name)}));
}

}  // namespace

HostResult HostOpenExisting(const char* name, FileAccess access) {
  // A check opens to read only, so it works on a write-protected disk: no medium asked.
  const bool writes = access == FileAccess::ReadWrite;
  if (writes && !MediumTakesWrites)
    if (const std::uint16_t failure = ProbeMedium(name)) return {0, failure};
  // Compatibility mode, to read and write (02h) or to read only (00h).
  const std::uint16_t function = writes ? 0x3D02 : 0x3D00;
  const HostResult opened = Call({.ax = function, .dx = dos::Offset(name)});
  if (opened.Error != 0) return opened;
  if (writes) MediumTakesWrites = true;
  dos::OnLeaving(LeaveFiles);
  if (OpenHandle* slot = Find(0)) *slot = {static_cast<std::uint16_t>(opened.Value), false};
  return opened;
}

HostResult HostFileSize(int handle) {
  const HostResult here = SeekFrom(handle, 1, 0);
  if (here.Error != 0) return here;
  const HostResult end = SeekFrom(handle, 2, 0);
  if (end.Error != 0) return end;
  const HostResult back = SeekFrom(handle, 0, static_cast<std::uint32_t>(here.Value));
  return back.Error != 0 ? back : end;
}

HostResult HostSeek(int handle, std::int64_t offset) {
  return SeekFrom(handle, 0, static_cast<std::uint32_t>(offset));
}

HostResult HostRead(int handle, void* buffer, std::size_t count) {
  return Call({.ax = 0x3F00, .bx = static_cast<std::uint16_t>(handle), .cx = Transfer(count),
               .dx = dos::Offset(buffer)});
}

HostResult HostWrite(int handle, const void* bytes, std::size_t count) {
  if (count == 0) return {0, 0};  // a write of 0 bytes would cut the file here
  const std::uint16_t asked = Transfer(count);
  const HostResult written =
      Call({.ax = 0x4000, .bx = static_cast<std::uint16_t>(handle), .cx = asked, .dx = dos::Offset(bytes)});
  // A failed write does not say how far it got: any of it may be on the disk.
  return written.Error != 0 ? HostResult{asked, written.Error} : written;
}

HostResult HostClose(int handle) {
  if (OpenHandle* open = handle != 0 ? Find(handle) : nullptr) {
    Unlock(*open);
    *open = {};
  }
  const HostResult closed = Call({.ax = 0x3E00, .bx = static_cast<std::uint16_t>(handle)});
  return closed.Error != 0 ? closed : HostResult{0, 0};
}

HostResult HostFlush(int handle) {
  const HostResult flushed = Call({.ax = 0x6800, .bx = static_cast<std::uint16_t>(handle)});
  if (flushed.Error == InvalidFunction) return {0, 0};  // before DOS 3.3 there is no commit
  return flushed.Error != 0 ? flushed : HostResult{0, 0};
}

HostResult HostSetSize(int handle, std::int64_t size) {
  const HostResult here = SeekFrom(handle, 1, 0);
  if (here.Error != 0) return here;
  HostResult result = SeekFrom(handle, 0, static_cast<std::uint32_t>(size));
  // A write of 0 bytes makes the position the end of the file, cutting or lengthening it.
  if (result.Error == 0) result = Call({.ax = 0x4000, .bx = static_cast<std::uint16_t>(handle), .cx = 0});
  const HostResult back = SeekFrom(handle, 0, static_cast<std::uint32_t>(here.Value));
  if (result.Error != 0) return result;
  return back.Error != 0 ? back : HostResult{0, 0};
}

HostResult HostLockExclusive(int handle) {
  const std::uint16_t failure = FailureOf(LockCall(0x00, static_cast<std::uint16_t>(handle)));
  if (failure == InvalidFunction) return {1, 0};  // no SHARE loaded: no locks at all
  if (failure != 0) return {0, failure};  // another's lock: access denied
  if (OpenHandle* open = handle != 0 ? Find(handle) : nullptr) open->Locked = true;
  return {0, 0};
}

// FAT has no inode, and none is needed: DOS runs one program at a time, so nothing can
// swap the file for another between the scan and the patch. The drive stands for the
// device; the size and the time of the last write are still compared.
HostResult HostIdentify(int handle, HostFileId& id) {
  const std::uint16_t h = static_cast<std::uint16_t>(handle);
  // IOCTL: device information, in DX; for a file its bits 0 to 5 are the drive.
  const Registers device = DosCall({.ax = 0x4400, .bx = h});
  if (const std::uint16_t failure = FailureOf(device)) return {0, failure};
  const HostResult size = HostFileSize(handle);
  if (size.Error != 0) return size;
  const Registers stamp = DosCall({.ax = 0x5700, .bx = h});  // date and time of the last write
  if (const std::uint16_t failure = FailureOf(stamp)) return {0, failure};
  const std::int64_t written = std::int64_t{stamp.dx} << 16 | stamp.cx;
  id = {static_cast<std::uint64_t>(device.dx & 0x3F), 0, size.Value, written, written};
  return {0, 0};
}

std::uint16_t HostFindEntry(const char* name) {
  static char transferArea[128];  // what find-first fills in; only its success counts here
  DosCall({.ax = 0x1A00, .dx = dos::Offset(transferArea)});
  // With the volume label's bit, some DOS versions find the label alone.
  constexpr std::uint16_t AnyFileOrFolder = attribute::AnyKind & ~attribute::VolumeLabel;
  const HostResult found = Call({.ax = 0x4E00, .cx = AnyFileOrFolder, .dx = dos::Offset(name)});
  return found.Error == NoMoreFiles ? FileNotFoundError : found.Error;
}

}  // namespace kelvano
