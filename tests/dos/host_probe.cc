// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// HOSTPROB: drives the DOS host layer from inside the emulator and prints what each call
// gave, one line each. The first word picks a case:
//   files      presence tests, opens, reads, writes, sizes, flush, lock and identity on
//              RB.EXE ("0123456789abcdef" at the start), a folder DIR.EXE and NONE.EXE
//   divide     takes over the vectors, then divides by zero
//   breaks     raises Ctrl-Break (1Bh) and DOS's Ctrl-C exit (23h), free and held; held,
//              either sets the break flag on release
//   critical   raises the critical-error exit (24h) as DOS does for a write-protected disk,
//              with Fail allowed and not, then opens NONE.EXE
//   vector N   prints interrupt vector N (hex) as SSSS:OOOO
//   keys N     reads N keys through the host and shows each as "CC:SS" (code, scan code)
//   held       as a DOS with SHARE answers when another program holds RB.EXE: an open, a
//              read and a lock that fail with its sharing (32) or lock (33) violation, or
//              through the critical-error exit (codes 0Dh and 0Eh)
//   words      writes a stop's words to standard error in the pieces the frame writes, on
//              the screen from its second column, then with standard error a file, WORDS.TXT
//   waiting    what a program leaves the shell: each key waiting in the BIOS buffer (as
//              "CC:SS"), then "break B", the BIOS break flag (bit 7 of 0040:0071)
//   handles    counts the free entries of DOS's file table (the system file tables that
//              FILES= sizes), then opens RB.EXE for reading as any program would

#include <cstdint>
#include <string_view>

#include "services/dos/runtime/vectors.h"
#include "services/host_files.h"
#include "services/host_streams.h"
#include "services/host_terminal.h"
#include "tests/dos/dos_tool.h"

namespace {

using kelvano::dos::Print;
using kelvano::dos::PrintNumber;

void Show(std::string_view what, std::uint32_t number) {
  Print(what);
  Print(" ");
  PrintNumber(number);
  Print("\r\n");
}

void ShowBytes(std::string_view what, const char* bytes, std::int64_t count) {
  Print(what);
  Print(" ");
  Print(std::string_view(bytes, static_cast<std::size_t>(count)));
  Print("\r\n");
}

void Files() {
  using namespace kelvano;
  for (const char* name : {"RB.EXE", "rb.exe", "DIR.EXE", "NONE.EXE"}) {
    Print("find ");
    Show(name, HostFindEntry(name));
  }
  Show("open NONE.EXE", HostOpenExisting("NONE.EXE").Error);
  Show("open DIR.EXE", HostOpenExisting("DIR.EXE").Error);
  const HostResult opened = HostOpenExisting("rb.exe");
  Show("open rb.exe", opened.Error);
  const int h = static_cast<int>(opened.Value);

  // A second handle on the same file, as the patch writer holds one beside its lock, both
  // before anything is written: a handle that writes may be stamped with a later time than
  // the one DOS gives a fresh handle once the tick turns.
  HostFileId before{};
  HostIdentify(h, before);
  const HostResult second = HostOpenExisting("RB.EXE");
  Show("lock", HostLockExclusive(h).Error);
  Show("second open", second.Error);
  HostFileId again{};
  HostIdentify(static_cast<int>(second.Value), again);
  Show("same file", again.SameFileAs(before) && again == before);

  char bytes[8];
  Show("size", static_cast<std::uint32_t>(HostFileSize(h).Value));
  Show("seek 4", static_cast<std::uint32_t>(HostSeek(h, 4).Value));
  ShowBytes("read", bytes, HostRead(h, bytes, 4).Value);
  Show("size", static_cast<std::uint32_t>(HostFileSize(h).Value));
  ShowBytes("read on", bytes, HostRead(h, bytes, 4).Value);
  HostSeek(h, 2);
  Show("write", static_cast<std::uint32_t>(HostWrite(h, "XY", 2).Value));
  Show("set size 20", HostSetSize(h, 20).Error);
  Show("size", static_cast<std::uint32_t>(HostFileSize(h).Value));
  ShowBytes("read on", bytes, HostRead(h, bytes, 2).Value);
  Show("set size 6", HostSetSize(h, 6).Error);
  Show("size", static_cast<std::uint32_t>(HostFileSize(h).Value));
  Show("flush", HostFlush(h).Error);

  HostFileId id{};
  Show("identify", HostIdentify(h, id).Error);
  Show("drive", static_cast<std::uint32_t>(id.Device));
  Show("identified size", static_cast<std::uint32_t>(id.Size));
  Show("stamped", id.ModifiedNs != 0);

  Show("lock again", HostLockExclusive(static_cast<int>(second.Value)).Error);
  Show("close", HostClose(h).Error);
  Show("close again", HostClose(h).Error);
  Show("close second", HostClose(static_cast<int>(second.Value)).Error);

  // Read afresh: DOSBox's own handle can still show bytes past a cut that it buffered.
  const int reopened = static_cast<int>(HostOpenExisting("RB.EXE").Value);
  HostSeek(reopened, 4);
  ShowBytes("read to the end", bytes, HostRead(reopened, bytes, 8).Value);
  HostClose(reopened);
}

void OnDivideFault() {
  kelvano::dos::RestoreVectors();
  Print("divide fault\r\n");
  kelvano::dos::Exit(200);
}
void NotCalled() { kelvano::dos::Exit(1); }

volatile int BreakFlag;

void OnControlC() {
  Show("control c, break flag", BreakFlag);
  kelvano::dos::RestoreVectors();
  kelvano::dos::Exit(255);
}

// What the keyboard service and DOS would do on the keys, without a person to press them.
void Breaks() {
  kelvano::dos::TakeOverVectors(OnDivideFault, OnControlC, NotCalled);
  kelvano::dos::CatchBreak(&BreakFlag);
  asm volatile("int $0x1b" ::: "memory");
  Show("break flag", BreakFlag);
  BreakFlag = 0;
  kelvano::dos::HoldBreaks();
  asm volatile("int $0x1b\n\tint $0x23" ::: "memory");
  Show("held, break flag", BreakFlag);
  kelvano::dos::ReleaseBreaks();
  Show("released, break flag", BreakFlag);
  BreakFlag = 0;
  kelvano::dos::HoldBreaks();  // a Ctrl-C alone, held, is a break too
  asm volatile("int $0x23" ::: "memory");
  kelvano::dos::ReleaseBreaks();
  Show("control c released, break flag", BreakFlag);
  BreakFlag = 0;
  asm volatile("int $0x23" ::: "memory");  // not held: the run ends
  Print("not ended\r\n");
}

// The answer (AL) of the critical-error handler to a write-protected disk (DI 0) on drive
// B:, with the answers allowed in AH (bit 3: Fail).
std::uint8_t CriticalAnswer(std::uint8_t allowed) {
  std::uint16_t ax = kelvano::dos::Word(allowed, 0x01);
  std::uint16_t di = 0;
  asm volatile("int $0x24" : "+a"(ax), "+D"(di) : : "memory", "cc");
  return static_cast<std::uint8_t>(ax);
}

// A device failure that no host call took must not become the next call's.
void CriticalErrors() {
  kelvano::dos::TakeOverVectors(NotCalled, NotCalled, NotCalled);
  Show("fail allowed, answer", CriticalAnswer(0x38));
  Show("fail not allowed, answer", CriticalAnswer(0x30));
  Show("then open NONE.EXE", kelvano::HostOpenExisting("NONE.EXE").Error);
  kelvano::dos::RestoreVectors();
}

int Divide(int a, int b) {
  asm volatile("" : "+r"(a), "+r"(b));  // a division the compiler cannot see through
  return a / b;
}

std::uint8_t HexNumber(std::string_view digits) {
  int value = 0;
  for (const char d : digits) value = value * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
  return static_cast<std::uint8_t>(value);
}

void ShowVector(std::uint8_t number) {
  const kelvano::dos::Vector vector = kelvano::dos::GetVector(number);
  kelvano::dos::PrintHex(vector.Segment, 4);
  Print(":");
  kelvano::dos::PrintHex(vector.Offset, 4);
  Print("\r\n");
}

void ShowKeys(int count) {
  for (int i = 0; i < count; ++i) {
    kelvano::KeyPress key{};
    if (kelvano::HostTerminalReadKey(key) != kelvano::KeyRead) return Print("no key\r\n");
    kelvano::dos::PrintKey(key.Code, key.ScanCode);
  }
  Print("\r\n");
}

// The List of Lists (52h) in ES:BX; at 04h in it, the first of DOS's system file tables.
// Each table: the next (far, offset FFFFh after the last), a count, then the entries,
// each starting with the number of handles that use it; 0 is free.
std::uint32_t FreeFileEntries() {
  std::uint16_t listOffset, listSegment;
  asm volatile("int $0x21\n\tmov %%es, %[segment]\n\tpushl %%ds\n\tpopl %%es"
               : "=b"(listOffset), [segment] "=r"(listSegment)
               : "a"(std::uint16_t{0x5200})
               : "memory");
  std::uint16_t table[2];
  kelvano::dos::CopyFromFar(listSegment, static_cast<std::uint16_t>(listOffset + 4), table, sizeof table);
  constexpr std::uint16_t EntryBytes = 0x3B;  // DOS 4 and later, FreeDOS's kernel alike
  std::uint32_t free = 0;
  for (int tables = 0; table[0] != 0xFFFF && tables < 16; ++tables) {
    const std::uint16_t offset = table[0], segment = table[1];
    std::uint16_t count;
    kelvano::dos::CopyFromFar(segment, static_cast<std::uint16_t>(offset + 4), &count, 2);
    for (std::uint16_t i = 0; i < count; ++i) {
      std::uint16_t users;
      kelvano::dos::CopyFromFar(segment, static_cast<std::uint16_t>(offset + 6 + i * EntryBytes), &users, 2);
      free += users == 0;
    }
    kelvano::dos::CopyFromFar(segment, offset, table, sizeof table);
  }
  return free;
}

// A stand-in for DOS in front of it (21h): the next call fails with the number armed, once;
// every other goes on to DOS. Armed with 8000h and a critical-error code, it first raises
// the critical-error exit with that code, Fail allowed, as DOS does for a device.
asm(R"(
  .code16
  .text
kelvano_probe_on_dos:
  cmpw $0, %cs:kelvano_probe_dos_failure
  jne 1f
  ljmpw *%cs:kelvano_probe_dos
1:
  movw %cs:kelvano_probe_dos_failure, %ax
  movw $0, %cs:kelvano_probe_dos_failure
  testb $0x80, %ah
  jz 2f
  pushw %di
  movw %ax, %di
  andw $0xff, %di
  movw $0x3801, %ax           # Fail, Retry and Ignore allowed; drive B:
  int $0x24
  popw %di
  movw $0x53, %ax             # failed through the critical-error exit
2:
  pushw %bp
  movw %sp, %bp
  orw $1, 6(%bp)              # the carry in the flags that IRET takes back
  popw %bp
  iretw
  .code16gcc
)");

extern "C" {
volatile std::uint16_t kelvano_probe_dos_failure;
kelvano::dos::Vector kelvano_probe_dos;
void kelvano_probe_on_dos();
}

void SetDosVector(const kelvano::dos::Vector& vector) {
  asm volatile("cli" ::: "memory");
  kelvano::dos::CopyToFar(&vector, 0, 0x21 * 4, sizeof vector);
  asm volatile("sti" ::: "memory");
}

void Held() {
  using namespace kelvano;
  dos::TakeOverVectors(NotCalled, NotCalled, NotCalled);  // the program's critical-error exit
  const int h = static_cast<int>(HostOpenExisting("RB.EXE").Value);
  kelvano_probe_dos = dos::GetVector(0x21);
  SetDosVector({dos::Offset(reinterpret_cast<const void*>(kelvano_probe_on_dos)), dos::ProgramSegment()});
  char bytes[4];
  kelvano_probe_dos_failure = 32;
  Show("open, sharing violation", HostOpenExisting("RB.EXE").Error);
  kelvano_probe_dos_failure = 33;
  Show("read, lock violation", HostRead(h, bytes, sizeof bytes).Error);
  kelvano_probe_dos_failure = 33;
  Show("lock, lock violation", HostLockExclusive(h).Error);
  kelvano_probe_dos_failure = 32;
  Show("write, sharing violation", HostWrite(h, "XY", 2).Error);
  kelvano_probe_dos_failure = 0x800D;
  Show("open, sharing violation as a critical error", HostOpenExisting("RB.EXE").Error);
  kelvano_probe_dos_failure = 0x800E;
  Show("read, lock violation as a critical error", HostRead(h, bytes, sizeof bytes).Error);
  SetDosVector(kelvano_probe_dos);
  Show("close", HostClose(h).Error);
  dos::RestoreVectors();
}

// As the frame writes them, a word split over two pieces at "KELVANO1" ": ".
void WriteWords() {
  for (const char* piece : {"KELVANO1", ": ", "RB.EXE", ": ", "write-protected disk", " (error ", "150", "): ",
                            "the disk is write-protected; take the protection off (the tab of a floppy), or copy "
                            "the game to a disk that can be written, then run again",
                            "\n"})
    kelvano::HostWriteStandardError(piece, std::string_view(piece).size());
}

void Words() {
  kelvano::dos::Print(">");
  WriteWords();
  const char name[] = "WORDS.TXT";
  const kelvano::dos::Registers file = kelvano::dos::Dos({.ax = 0x3C00, .cx = 0, .dx = kelvano::dos::Offset(name)});
  const kelvano::dos::Registers screen = kelvano::dos::Dos({.ax = 0x4500, .bx = 2});  // a copy of handle 2
  kelvano::dos::Dos({.ax = 0x4600, .bx = file.ax, .cx = 2});                        // handle 2 the file
  WriteWords();
  kelvano::dos::Dos({.ax = 0x4600, .bx = screen.ax, .cx = 2});
  kelvano::dos::Dos({.ax = 0x3E00, .bx = screen.ax});
  kelvano::dos::Dos({.ax = 0x3E00, .bx = file.ax});
}

void Waiting() {
  Print("keys ");
  for (int i = 0; i < 16; ++i) {
    std::uint16_t ax = 0x0100;
    bool waiting;
    asm volatile("int $0x16\n\tsetnz %0" : "=qm"(waiting), "+a"(ax) : : "cc");
    if (!waiting) break;
    const std::uint16_t key = kelvano::dos::Interrupt<0x16>({.ax = 0x0000}).ax;
    kelvano::dos::PrintKey(static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8));
  }
  std::uint8_t flag;
  kelvano::dos::CopyFromFar(0x40, 0x71, &flag, 1);
  Show("break", flag >> 7);
}

void Handles() {
  Show("free", FreeFileEntries());
  const char name[] = "RB.EXE";
  const kelvano::dos::Registers opened = kelvano::dos::Dos({.ax = 0x3D00, .dx = kelvano::dos::Offset(name)});
  Show("open", opened.carry ? opened.ax : 0);
  if (!opened.carry) kelvano::dos::Dos({.ax = 0x3E00, .bx = opened.ax});
}

}  // namespace

int main() {
  std::string_view tail = kelvano::dos::CommandTail();
  const std::string_view which = kelvano::dos::NextWord(tail);
  if (which == "files") {
    Files();
    return 0;
  }
  if (which == "divide") {
    kelvano::dos::TakeOverVectors(OnDivideFault, NotCalled, NotCalled);
    return Divide(100, 0);
  }
  if (which == "breaks") {
    Breaks();
    return 1;
  }
  if (which == "critical") {
    CriticalErrors();
    return 0;
  }
  if (which == "vector") {
    ShowVector(HexNumber(kelvano::dos::NextWord(tail)));
    return 0;
  }
  if (which == "keys") {
    ShowKeys(HexNumber(kelvano::dos::NextWord(tail)));
    return 0;
  }
  if (which == "held") {
    Held();
    return 0;
  }
  if (which == "words") {
    Words();
    return 0;
  }
  if (which == "waiting") {
    Waiting();
    return 0;
  }
  if (which == "handles") {
    Handles();
    return 0;
  }
  Print("which case?\r\n");
  return 1;
}
