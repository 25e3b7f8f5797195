// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// STACKLOW LOG PROGRAM [WORDS]: runs PROGRAM (a full name, as T:\X.COM) with WORDS as its
// command line, and adds to the file LOG a line "BYTES PROGRAM WORDS": the deepest that
// PROGRAM's stack went, in bytes down from the top of its segment. Ends with PROGRAM's exit
// status; with status 1 when it cannot read its words, start PROGRAM or find its segment.
//
// The free memory that DOS will load PROGRAM into is painted first, and after the run the
// stack area (above the heap's end, memory.h) is read from its bottom up: the first byte
// not as painted is the deepest that the stack reached. A .COM program's stack starts
// where DOS put it, so nothing in PROGRAM itself is needed, and every interrupt that ran on
// its stack is counted.

#include <cstdint>
#include <string_view>

#include "services/dos/runtime/memory.h"
#include "tests/dos/dos_tool.h"

namespace {

using namespace kelvano::dos;

constexpr std::uint16_t Paint = 0x5AA5;
// Past the environment's copy that DOS puts before the program's block: 64 KB and 8 KB more.
constexpr std::uint16_t PaintedParagraphs = 0x1200;

struct [[gnu::packed]] MemoryBlock {  // DOS's header of a memory block, a paragraph before it
  char kind;                          // 'M', or 'Z' for the last one
  std::uint16_t owner;                // 0: free
  std::uint16_t paragraphs;
};

MemoryBlock BlockAt(std::uint16_t header) {
  MemoryBlock block;
  CopyFromFar(header, 0, &block, sizeof block);
  return block;
}

// The free block right after this tool's own, painted up to PaintedParagraphs; its segment.
std::uint16_t PaintFreeMemory() {
  const std::uint16_t own = ProgramSegment();
  const std::uint16_t next = static_cast<std::uint16_t>(own + BlockAt(own - 1).paragraphs);
  const MemoryBlock free = BlockAt(next);
  if ((free.kind != 'M' && free.kind != 'Z') || free.owner != 0 || free.paragraphs < PaintedParagraphs) Exit(1);
  static std::uint16_t painted[512];
  for (std::uint16_t& word : painted) word = Paint;
  for (std::uint16_t at = 0; at < PaintedParagraphs; at += sizeof painted / 16)
    CopyToFar(painted, static_cast<std::uint16_t>(next + 1 + at), 0, sizeof painted);
  return static_cast<std::uint16_t>(next + 1);
}

// The segment of the program that this tool started, from its prefix: INT 20h at its start
// and this tool as its parent; 0 when there is none.
std::uint16_t ChildSegment(std::uint16_t from) {
  for (std::uint16_t segment = from; segment < from + PaintedParagraphs - 0x1000; ++segment) {
    std::uint16_t start = 0, parent = 0;
    CopyFromFar(segment, 0, &start, 2);
    CopyFromFar(segment, 0x16, &parent, 2);
    if (start == 0x20CD && parent == ProgramSegment()) return segment;
  }
  return 0;
}

// Bytes of stack used: from the lowest byte above the heap's end that is not as painted.
std::uint32_t DeepestStack(std::uint16_t segment) {
  static std::uint8_t area[0x10000 - HeapEnd];
  CopyFromFar(segment, static_cast<std::uint16_t>(HeapEnd), area, sizeof area);
  std::uint32_t at = 0;
  while (at < sizeof area && area[at] == (at % 2 == 0 ? (Paint & 0xFF) : Paint >> 8)) ++at;
  return static_cast<std::uint32_t>(sizeof area) - at;
}

void AppendLine(std::string_view log, std::uint32_t bytes, std::string_view words) {
  char path[80] = {};
  if (log.empty() || log.size() >= sizeof path) Exit(1);
  log.copy(path, log.size());
  Registers opened = Dos({.ax = 0x3D01, .dx = Offset(path)});
  if (opened.carry) opened = Dos({.ax = 0x3C00, .cx = 0, .dx = Offset(path)});
  if (opened.carry) Exit(1);
  Dos({.ax = 0x4202, .bx = opened.ax, .cx = 0, .dx = 0});
  char number[10];
  WriteHandle(opened.ax, number, static_cast<std::uint16_t>(FormatNumber(number, bytes)));
  WriteHandle(opened.ax, " ", 1);
  WriteHandle(opened.ax, words.data(), static_cast<std::uint16_t>(words.size()));
  WriteHandle(opened.ax, "\r\n", 2);
  Dos({.ax = 0x3E00, .bx = opened.ax});
}

}  // namespace

int main() {
  std::string_view tail = CommandTail();
  const std::string_view log = NextWord(tail);
  const std::string_view words = tail;
  const std::string_view program = NextWord(tail);
  const std::uint16_t painted = PaintFreeMemory();
  const std::uint8_t status = RunProgram(program, tail);
  const std::uint16_t child = ChildSegment(painted);
  if (child == 0) Exit(1);
  AppendLine(log, DeepestStack(child), words);
  return status;
}
