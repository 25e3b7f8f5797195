// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The Win32 host on real files and key events; runs under Windows or Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "services/host_files.h"
#include "services/host_runtime.h"
#include "services/runtime.h"
#include "services/stop_words.h"
#include "services/win32/win32_console.h"
#include "services/win32/win32_files.h"

namespace kelvano {
namespace {

namespace fs = std::filesystem;

// Tests the Win32 side of the host at two levels: the win32 functions, which take raw handles and
// records, and the Host calls above them, which work with small file numbers. Failures at both
// levels are compared as DOS error numbers, with 0 for success, so a test checks Error before it
// uses Value as a file number. The file tests share a fixture that gives each one a folder of its
// own. The key test needs no console, as it builds its events by hand, and the division by zero
// runs in a child process, since it ends the program.
TEST(Win32Errors, MapToDosNumbers) {
  // Several Win32 errors may share one number: both disk-full errors give 101, and a lock
  // violation gives 5 like access denied, while a sharing violation keeps its own 163.
  struct Case {
    DWORD error;
    std::uint16_t number;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},    {ERROR_PATH_NOT_FOUND, 3}, {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},     {ERROR_INVALID_HANDLE, 6}, {ERROR_SHARING_VIOLATION, 163},
      {ERROR_LOCK_VIOLATION, 5},    {ERROR_DISK_FULL, 101},    {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_WRITE_PROTECT, 150},   {ERROR_NOT_READY, 152},    {ERROR_CRC, 154},
      {ERROR_OUT_OF_PAPER, 159},
      {ERROR_WRITE_FAULT, 160},     {ERROR_READ_FAULT, 161},   {ERROR_GEN_FAILURE, 162},
      {ERROR_INVALID_PARAMETER, 162}, {ERROR_NOT_ENOUGH_MEMORY, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::DosErrorOf(c.error), c.number) << "error " << c.error;
}

class Win32Files : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test programs that run at the same time out of each
    // other's folders. Whatever an earlier process with the same id left there is removed first.
    folder_ = fs::path(testing::TempDir()) /
              ("kelvano-" + std::to_string(GetCurrentProcessId()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // With an error code remove_all reports a failed removal instead of throwing, so a file still
    // held open does not fail the test here.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string File(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_ / name;
    // Binary mode keeps the bytes as given. The unnamed stream closes at the end of the statement,
    // so no handle of the test's own is left on the file when it is opened next.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(Win32Files, OpenFailuresGiveDosNumbers) {
  fs::create_directory(folder_ / "RB.EXE");
  struct Case {
    std::string name;
    std::uint16_t number;
  } cases[] = {
      {Path("MISSING.EXE"), 2},
      {Path("NOFOLDER\\RB.EXE"), 3},
      {Path("RB.EXE"), 5},  // a folder
  };
  for (const Case& c : cases) {
    const HostResult opened = HostOpenExisting(c.name.c_str());
    EXPECT_EQ(opened.Error, c.number) << c.name;
  }
}

// A folder, the read-only attribute and what is left (security settings): told apart by
// the name's attributes, which Win32's one error does not say.
TEST_F(Win32Files, AccessDeniedSaysItsCause) {
  fs::create_directory(folder_ / "FOLDER");
  const std::string readOnly = File("RO.EXE", "0123456789");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string plain = File("RB.EXE", "0123456789");
  EXPECT_EQ(win32::DenialCause(Path("FOLDER").c_str()), RunCause::Folder);
  EXPECT_EQ(win32::DenialCause(readOnly.c_str()), RunCause::ReadOnlyFile);
  // An ordinary file that would open gives this cause too: DenialCause goes by elimination,
  // neither a folder nor read-only, and does not try the open. So it means something only after an
  // open was denied.
  EXPECT_EQ(win32::DenialCause(plain.c_str()), RunCause::OtherUsersFile);
  EXPECT_EQ(win32::DenialCause(Path("MISSING.EXE").c_str()), RunCause::None);
  EXPECT_EQ(HostOpenExisting(Path("FOLDER").c_str()).Cause, RunCause::Folder);
  // Windows refuses to delete a read-only file, so the attribute goes before TearDown removes the
  // folder.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program holding RB.EXE without sharing it is told apart from a read-only file.
TEST_F(Win32Files, AFileHeldUnsharedIsASharingViolation) {
  const std::string name = File("RB.EXE", "0123456789");
  // Share mode 0 refuses every other open for as long as this handle lives. It is closed before
  // the checks, so one that fails cannot leave the file held.
  const HANDLE held = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const HostResult opened = HostOpenExisting(name.c_str());
  CloseHandle(held);
  EXPECT_EQ(opened.Error, 163);
  const std::optional<StopWords> words = WordsFor(opened.Error);
  ASSERT_TRUE(words);
  EXPECT_EQ(words->Meaning, "sharing violation");
  EXPECT_NE(words->Advice.find("another program has the file open"), std::string_view::npos) << words->Advice;
}

TEST_F(Win32Files, ReadWriteSeekSizeAndIdentity) {
  const std::string name = File("RB.EXE", "0123456789");
  const HostResult opened = HostOpenExisting(name.c_str());
  ASSERT_EQ(opened.Error, 0);
  const int handle = static_cast<int>(opened.Value);
  EXPECT_GT(handle, 4) << "numbers 0 to 4 are the standard devices";

  char bytes[16] = {};
  // The position moves with each call: 4 after this read, then 8 by the seek, so a request for 16
  // bytes gets the 2 that are left, and the next gets 0.
  EXPECT_EQ(HostRead(handle, bytes, 4).Value, 4);
  EXPECT_EQ(std::string(bytes, 4), "0123");
  EXPECT_EQ(HostSeek(handle, 8).Value, 8);
  EXPECT_EQ(HostRead(handle, bytes, sizeof bytes).Value, 2);
  EXPECT_EQ(HostRead(handle, bytes, sizeof bytes).Value, 0) << "the end of the file is no failure";
  // The seek alone does not lengthen the 10-byte file; the write of two bytes at 12 does, to 14,
  // and bytes 10 and 11 read back as zeros.
  EXPECT_EQ(HostSeek(handle, 12).Error, 0) << "past the end is accepted";
  EXPECT_EQ(HostWrite(handle, "AB", 2).Value, 2);
  EXPECT_EQ(HostFileSize(handle).Value, 14);

  HostFileId id{};
  ASSERT_EQ(HostIdentify(handle, id).Error, 0);
  EXPECT_EQ(HostClose(handle).Error, 0);

  // The same file under another case of its name is the same file; another file is not.
  const HostResult again = HostOpenExisting(Path("rb.exe").c_str());
  ASSERT_EQ(again.Error, 0);
  HostFileId sameId{};
  HostIdentify(static_cast<int>(again.Value), sameId);
  EXPECT_EQ(sameId, id);
  HostClose(static_cast<int>(again.Value));
  const std::string other = File("OTHER.EXE", "x");
  const HostResult otherOpened = HostOpenExisting(other.c_str());
  HostFileId otherId{};
  HostIdentify(static_cast<int>(otherOpened.Value), otherId);
  EXPECT_FALSE(otherId == id);
  HostClose(static_cast<int>(otherOpened.Value));

  std::ifstream written(name, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(written)), {});
  // The length is given because the text holds zero bytes; without it the string would end after
  // the tenth character.
  EXPECT_EQ(content, std::string("0123456789\0\0AB", 14));
}

TEST_F(Win32Files, ClosedOrUnknownHandlesGiveSix) {
  const std::string name = File("RB.EXE", "x");
  const HostResult opened = HostOpenExisting(name.c_str());
  ASSERT_EQ(opened.Error, 0);
  const int handle = static_cast<int>(opened.Value);
  ASSERT_EQ(HostClose(handle).Error, 0);
  char byte;
  // A number just closed, two of the standard devices, one never opened and a negative one: the
  // file calls must refuse them all alike.
  for (const int number : {handle, 0, 4, 99, -1}) {
    EXPECT_EQ(HostRead(number, &byte, 1).Error, 6) << number;
    EXPECT_EQ(HostWrite(number, "x", 1).Error, 6) << number;
    EXPECT_EQ(HostSeek(number, 0).Error, 6) << number;
    EXPECT_EQ(HostFileSize(number).Error, 6) << number;
    EXPECT_EQ(HostClose(number).Error, 6) << number;
  }
}

TEST_F(Win32Files, TheLockKeepsASecondPatcherOutButNotTheReadsAndWrites) {
  const std::string name = File("RB.EXE", "0123456789");
  const HostResult first = HostOpenExisting(name.c_str());
  const HostResult second = HostOpenExisting(name.c_str());
  ASSERT_EQ(first.Error, 0);
  ASSERT_EQ(second.Error, 0) << "opens are shared, as on DOS";
  const int locked = static_cast<int>(first.Value);
  const int other = static_cast<int>(second.Value);
  ASSERT_EQ(HostLockExclusive(locked).Error, 0);
  // Both opens belong to this one process, so the refusal shows that the lock goes by open file
  // and not by process.
  EXPECT_EQ(HostLockExclusive(other).Error, 5) << "a second patcher";

  char bytes[4] = {};
  EXPECT_EQ(HostRead(other, bytes, 4).Value, 4) << "the lock is on no byte of the file";
  // The read left this file's position at 4, so the two bytes replace the fourth and fifth after
  // it and the size stays 10.
  EXPECT_EQ(HostWrite(other, "AB", 2).Value, 2);
  EXPECT_EQ(HostFileSize(locked).Value, 10) << "the lock does not lengthen the file";

  HostClose(locked);
  EXPECT_EQ(HostLockExclusive(other).Error, 0) << "closing lets the lock go";
  HostClose(other);
}

TEST_F(Win32Files, FifteenOpenFilesAtMost) {
  std::vector<int> handles;
  for (int i = 0; i < 15; ++i) {
    const std::string name = File("F" + std::to_string(i), "x");
    const HostResult opened = HostOpenExisting(name.c_str());
    ASSERT_EQ(opened.Error, 0) << i;
    handles.push_back(static_cast<int>(opened.Value));
  }
  // Created before the open, so that error 4 can only come from the limit and not from a missing
  // file.
  const std::string last = File("LAST", "x");
  EXPECT_EQ(HostOpenExisting(last.c_str()).Error, 4);
  HostClose(handles.back());
  // The closed number leaves the list, as it may be given out again by the next open; kept, it
  // would be closed twice in the last loop.
  handles.pop_back();
  const HostResult reused = HostOpenExisting(last.c_str());
  EXPECT_EQ(reused.Error, 0);
  handles.push_back(static_cast<int>(reused.Value));
  for (const int handle : handles) EXPECT_EQ(HostClose(handle).Error, 0);
}

TEST_F(Win32Files, SetSizeFlushAndDescribe) {
  const std::string name = File("RB.EXE", "0123456789");
  // A raw handle, outside the numbers of the Host calls, so it is closed with CloseHandle.
  HANDLE file;
  ASSERT_EQ(win32::OpenExisting(name.c_str(), file), 0);
  HostFileId before{};
  ASSERT_EQ(win32::Describe(file, before), 0);
  EXPECT_EQ(before.Size, 10);
  // 1,577,836,800 seconds from 1970 to the start of 2020, in nanoseconds. A FILETIME passed on
  // unconverted, in steps of 100 ns from 1601, would be near 1.3e17 and fall below it.
  constexpr std::int64_t Year2020Ns = 1'577'836'800'000'000'000;
  EXPECT_GT(before.ModifiedNs, Year2020Ns) << "counted from 1970";
  EXPECT_GT(before.ChangedNs, Year2020Ns);

  EXPECT_EQ(win32::SetSize(file, 4), 0);
  EXPECT_EQ(win32::Flush(file), 0);
  HostFileId cut{};
  win32::Describe(file, cut);
  EXPECT_EQ(cut.Size, 4);
  // The identity must hold although the size went from 10 to 4.
  EXPECT_TRUE(cut.SameFileAs(before));
  // Growing again must not bring the old bytes back: 4 and 5 are zeros in the content read below.
  EXPECT_EQ(win32::SetSize(file, 6), 0);
  HostFileId grown{};
  win32::Describe(file, grown);
  EXPECT_EQ(grown.Size, 6);
  CloseHandle(file);
  EXPECT_EQ(win32::Flush(file), 6) << "a closed handle";

  std::ifstream written(name, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(written)), {});
  EXPECT_EQ(content, std::string("0123\0\0", 6));
}

// As a put-back leaves it: written, then its last-write time set back to the one before,
// which the file still shows after the handle is closed.
TEST_F(Win32Files, TheTimeOfTheLastWriteSetBack) {
  const std::string name = File("RB.EXE", "0123456789");
  const HostResult opened = HostOpenExisting(name.c_str());
  ASSERT_EQ(opened.Error, 0);
  const int handle = static_cast<int>(opened.Value);
  HostFileId before{};
  ASSERT_EQ(HostIdentify(handle, before).Error, 0);
  constexpr std::int64_t OneDayNs = 86'400'000'000'000;
  // A whole day is a multiple of the 100 ns in which Windows keeps file times, so the older time
  // is stored without rounding and can be compared exactly.
  const std::int64_t older = before.ModifiedNs - OneDayNs;
  ASSERT_EQ(HostSetModified(handle, older).Error, 0);
  EXPECT_EQ(HostWrite(handle, "X", 1).Error, 0);
  EXPECT_EQ(HostFlush(handle).Error, 0);
  // Set again after the write and the flush, since a write may give the file a new time.
  EXPECT_EQ(HostSetModified(handle, older).Error, 0);
  EXPECT_EQ(HostClose(handle).Error, 0);
  const HostResult again = HostOpenExisting(name.c_str(), FileAccess::ReadOnly);
  ASSERT_EQ(again.Error, 0);
  HostFileId after{};
  ASSERT_EQ(HostIdentify(static_cast<int>(again.Value), after).Error, 0);
  EXPECT_EQ(after.ModifiedNs, older);
  HostClose(static_cast<int>(again.Value));
  EXPECT_EQ(HostSetModified(99, older).Error, 6);
}

TEST_F(Win32Files, HostFlushSetSizeLockAndIdentity) {
  const std::string name = File("RB.EXE", "0123456789");
  const HostResult opened = HostOpenExisting(name.c_str());
  ASSERT_EQ(opened.Error, 0);
  const int handle = static_cast<int>(opened.Value);
  EXPECT_EQ(HostLockExclusive(handle).Error, 0);
  // The lock taken above is this file's own and must not stop it from being cut.
  EXPECT_EQ(HostSetSize(handle, 3).Error, 0);
  EXPECT_EQ(HostFlush(handle).Error, 0);
  HostFileId id{};
  ASSERT_EQ(HostIdentify(handle, id).Error, 0);
  EXPECT_EQ(id.Size, 3);
  EXPECT_GT(id.ModifiedNs, 0);
  EXPECT_EQ(HostClose(handle).Error, 0);
  for (const int number : {handle, 99}) {
    EXPECT_EQ(HostLockExclusive(number).Error, 6) << number;
    EXPECT_EQ(HostFlush(number).Error, 6) << number;
    EXPECT_EQ(HostSetSize(number, 0).Error, 6) << number;
  }
}

// The call returns the number itself, not a HostResult. A folder counts as found and gives 0,
// where opening one gives 5.
TEST_F(Win32Files, FindEntryTakesAnyKindAndIgnoresCase) {
  File("RB.EXE", "x");
  fs::create_directory(folder_ / "GAME");
  EXPECT_EQ(HostFindEntry(Path("RB.EXE").c_str()), 0);
  EXPECT_EQ(HostFindEntry(Path("rb.exe").c_str()), 0);
  EXPECT_EQ(HostFindEntry(Path("GAME").c_str()), 0);
  EXPECT_EQ(HostFindEntry(Path("NONE.EXE").c_str()), 2);
  EXPECT_EQ(HostFindEntry(Path("NOFOLDER\\RB.EXE").c_str()), 3);
}

// One press of a key, not its release, with no repeats. A character of 0 stands for a key that
// types none, such as F1 or an arrow.
KEY_EVENT_RECORD KeyEvent(WORD virtualKey, WORD scan, wchar_t c, DWORD state = 0) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = TRUE;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = virtualKey;
  event.wVirtualScanCode = scan;
  event.uChar.UnicodeChar = c;
  event.dwControlKeyState = state;
  return event;
}

TEST(Win32Keys, EventsGiveThePcCodes) {
  // A key that types a character gives that character and scan code 0; one that types none gives 0
  // and its scan code. Alt turns the first into the second: Alt-Y is {0, 0x15} though the event
  // carries a y. AltGr arrives as right Alt with left Ctrl and must keep its character. Characters
  // beyond ASCII go to the PC's code page, where e acute is 0x82, and to a question mark if it
  // lacks them.
  struct Case {
    const char* name;
    KEY_EVENT_RECORD event;
    KeyPress key;
  } cases[] = {
      {"y", KeyEvent('Y', 0x15, L'y'), {'y', 0}},
      {"Y", KeyEvent('Y', 0x15, L'Y', SHIFT_PRESSED), {'Y', 0}},
      {"Ctrl-C", KeyEvent('C', 0x2E, 3, LEFT_CTRL_PRESSED), {3, 0}},
      {"Enter", KeyEvent(VK_RETURN, 0x1C, L'\r'), {0x0D, 0}},
      {"Esc", KeyEvent(VK_ESCAPE, 0x01, 0x1B), {0x1B, 0}},
      {"F1", KeyEvent(VK_F1, 0x3B, 0), {0, 0x3B}},
      {"up", KeyEvent(VK_UP, 0x48, 0, ENHANCED_KEY), {0, 0x48}},
      {"delete", KeyEvent(VK_DELETE, 0x53, 0, ENHANCED_KEY), {0, 0x53}},
      {"Alt-Y", KeyEvent('Y', 0x15, L'y', LEFT_ALT_PRESSED), {0, 0x15}},
      {"AltGr-Q", KeyEvent('Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {'@', 0}},
      {"e acute", KeyEvent(0, 0x28, L'\u00E9'), {0x82, 0}},
      {"no such glyph", KeyEvent(0, 0x28, L'\u20AC'), {'?', 0}},
  };
  for (const Case& c : cases) {
    const KeyPress key = win32::PcKeyOf(c.event);
    EXPECT_EQ(key.Code, c.key.Code) << c.name;
    EXPECT_EQ(key.ScanCode, c.key.ScanCode) << c.name;
  }
}

// _Exit leaves at once, without destructors or atexit functions, so the status is 200 whatever
// state the fault left behind.
void EndWith200() { std::_Exit(200); }

// Both volatile: 1 / x the compiler would turn into a comparison.
volatile int One = 1;
volatile int Zero = 0;
// Volatile so that the result counts as used; otherwise the division could be dropped and no fault
// would come.
volatile int Quotient = 0;

TEST(Win32RuntimeDeathTest, DivisionByZeroReachesTheHandler) {
  // The statement runs in a child process, so the handler is installed and the fault raised there,
  // and the other tests go on untouched. Status 200 can only come from EndWith200, so it proves
  // that the handler was reached.
  EXPECT_EXIT(
      {
        HostRuntimeStart({.DivideFault = EndWith200, .Break = nullptr, .Failure = nullptr});
        Quotient = One / Zero;
      },
      testing::ExitedWithCode(200), "");
}

}  // namespace
}  // namespace kelvano
