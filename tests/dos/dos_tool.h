// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The little that the test-only DOS tools need: their command line, a file to write, an end.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/dos/runtime/interrupts.h"

namespace kelvano::dos {

// The command line after the program's name, from the program segment prefix, without
// the leading blanks.
inline std::string_view CommandTail() {
  std::uintptr_t at = 0x80;
  asm("" : "+r"(at));  // a fixed address that the compiler must not judge as an object
  const auto* prefix = reinterpret_cast<const char*>(at);
  std::string_view tail(prefix + 1, static_cast<std::uint8_t>(prefix[0]));
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  return tail;
}

// The next blank-separated word of text, taken off its front.
inline std::string_view NextWord(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && text[end] != ' ') ++end;
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

[[noreturn]] inline void Exit(std::uint8_t status) {
  Dos({.ax = Word(0x4C, status)});
  __builtin_unreachable();
}

inline void WriteHandle(std::uint16_t handle, const void* bytes, std::uint16_t count) {
  Dos({.ax = 0x4000, .bx = handle, .cx = count, .dx = Offset(bytes)});
}

inline void Print(std::string_view text) {
  WriteHandle(1, text.data(), static_cast<std::uint16_t>(text.size()));
}

// Writes value in decimal to to; returns the number of digits.
inline int FormatNumber(char* to, std::uint32_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) to[i] = digits[count - 1 - i];
  return count;
}

inline void PrintNumber(std::uint32_t value) {
  char digits[10];
  Print(std::string_view(digits, static_cast<std::size_t>(FormatNumber(digits, value))));
}

// Writes the low digits hex digits of value, most significant first.
inline void PrintHex(std::uint32_t value, int digits) {
  constexpr char Hex[] = "0123456789ABCDEF";
  char shown[8];
  for (int i = digits - 1; i >= 0; --i, value >>= 4) shown[i] = Hex[value & 15];
  Print(std::string_view(shown, static_cast<std::size_t>(digits)));
}

// A key as "CC:SS " (character or code, scan code).
inline void PrintKey(std::uint8_t code, std::uint8_t scanCode) {
  PrintHex(code, 2);
  Print(":");
  PrintHex(scanCode, 2);
  Print(" ");
}

// A decimal number; ends the tool with status 1 on anything else.
inline std::uint32_t DecimalNumber(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char d : digits) {
    if (d < '0' || d > '9') Exit(1);
    value = value * 10 + static_cast<std::uint32_t>(d - '0');
  }
  return value;
}

// Runs program (a full name, as C:\X.COM) with words as its command line, and gives its exit
// status; ends the tool with status 1 when the words do not fit or DOS cannot start it.
// before runs right before the start, undo right after the end (or the failure to start).
inline std::uint8_t RunProgram(std::string_view program, std::string_view words, void (*before)() = nullptr,
                               void (*undo)() = nullptr) {
  // What EXEC (4B00h) takes: the environment (0: a copy of ours), the command line and two
  // file control blocks, each as an offset and a segment.
  struct [[gnu::packed]] ExecBlock {
    std::uint16_t Environment;
    std::uint16_t TailOffset, TailSegment;
    std::uint16_t Fcb1Offset, Fcb1Segment;
    std::uint16_t Fcb2Offset, Fcb2Segment;
  };
  static char name[80];
  static char tail[128];
  static std::uint8_t noFcb[16];
  while (!words.empty() && words.front() == ' ') words.remove_prefix(1);
  if (program.empty() || program.size() >= sizeof name || words.size() > 125) Exit(1);
  program.copy(name, program.size());
  // The command line as DOS keeps it: its length, a blank, the words, a carriage return.
  tail[0] = static_cast<char>(words.size() + (words.empty() ? 0 : 1));
  tail[1] = ' ';
  words.copy(tail + 2, words.size());
  tail[1 + tail[0]] = '\r';
  const std::uint16_t segment = ProgramSegment();
  ExecBlock block = {0, Offset(tail), segment, Offset(noFcb), segment, Offset(noFcb), segment};
  if (before != nullptr) before();
  const bool failed = Dos({.ax = 0x4B00, .bx = Offset(&block), .dx = Offset(name)}).carry;
  if (undo != nullptr) undo();
  if (failed) Exit(1);
  return static_cast<std::uint8_t>(Dos({.ax = 0x4D00}).ax);  // the status that the program ended with
}

// Creates (or empties) the named file and writes bytes to it; ends the tool with status 1
// when that fails.
inline void WriteWholeFile(std::string_view name, const void* bytes, std::uint16_t count) {
  char path[80] = {};
  if (name.empty() || name.size() >= sizeof path) Exit(1);
  for (std::size_t i = 0; i < name.size(); ++i) path[i] = name[i];
  const Registers created = Dos({.ax = 0x3C00, .cx = 0, .dx = Offset(path)});
  if (created.carry) Exit(1);
  const Registers written = Dos({.ax = 0x4000, .bx = created.ax, .cx = count, .dx = Offset(bytes)});
  Dos({.ax = 0x3E00, .bx = created.ax});
  if (written.carry || written.ax != count) Exit(1);
}

}  // namespace kelvano::dos
