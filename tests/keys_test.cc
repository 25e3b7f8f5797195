// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvano {
namespace {

// Feeds the bytes after the first one; a pause ("|" in a case) or the end reads as nothing
// coming within the wait.
struct Script {
  std::string bytes;
  std::size_t next = 1;
  int Next(int) {
    if (next >= bytes.size() || bytes[next] == '|') {
      ++next;
      return -1;
    }
    return static_cast<unsigned char>(bytes[next++]);
  }
};

KeyPress Decode(Script& script) {
  return DecodeKey(static_cast<std::uint8_t>(script.bytes[0]),
                   [&script](int wait) { return script.Next(wait); });
}

TEST(KeyDecoder, MapsSequencesToPcKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint8_t code, scan;
  } cases[] = {
      {"letter", "y", 'y', 0},
      {"enter", "\r", 0x0D, 0},
      {"backspace", "\x7f", 0x08, 0},
      {"ctrl-h", "\b", 0x08, 0},
      {"ctrl-c", "\x03", 0x03, 0},
      {"lone escape", "\x1b", 0x1B, 0},
      {"escape then a pause", "\x1b|y", 0x1B, 0},
      {"up", "\x1b[A", 0, 0x48},
      {"down", "\x1b[B", 0, 0x50},
      {"right", "\x1b[C", 0, 0x4D},
      {"left", "\x1b[D", 0, 0x4B},
      {"up, application mode", "\x1bOA", 0, 0x48},
      {"ctrl-up", "\x1b[1;5A", 0, 0x48},
      {"home", "\x1b[H", 0, 0x47},
      {"end", "\x1b[F", 0, 0x4F},
      {"home, ss3", "\x1bOH", 0, 0x47},
      {"home, linux", "\x1b[1~", 0, 0x47},
      {"end, linux", "\x1b[4~", 0, 0x4F},
      {"home, rxvt", "\x1b[7~", 0, 0x47},
      {"end, rxvt", "\x1b[8~", 0, 0x4F},
      {"insert", "\x1b[2~", 0, 0x52},
      {"delete", "\x1b[3~", 0, 0x53},
      {"shift-delete", "\x1b[3;2~", 0, 0x53},
      {"page up", "\x1b[5~", 0, 0x49},
      {"page down", "\x1b[6~", 0, 0x51},
      {"f1", "\x1bOP", 0, 0x3B},
      {"f4", "\x1bOS", 0, 0x3E},
      {"shift-f1", "\x1b[1;2P", 0, 0x3B},
      {"f1, vt220", "\x1b[11~", 0, 0x3B},
      {"f1, linux", "\x1b[[A", 0, 0x3B},
      {"f5, linux", "\x1b[[E", 0, 0x3F},
      {"f5", "\x1b[15~", 0, 0x3F},
      {"f6", "\x1b[17~", 0, 0x40},
      {"f9", "\x1b[20~", 0, 0x43},
      {"f10", "\x1b[21~", 0, 0x44},
      {"f11", "\x1b[23~", 0, 0x85},
      {"f12", "\x1b[24~", 0, 0x86},
      {"ctrl-f12", "\x1b[24;5~", 0, 0x86},
      {"unknown tilde", "\x1b[99~", 0, 0},
      {"unknown final", "\x1b[1;5Z", 0, 0},
      {"alt-y", "\x1by", 0, 0},
      {"cut off", "\x1b[1;|", 0, 0},
      {"control byte inside", "\x1b[1\x01", 0, 0},
  };
  for (const Case& c : cases) {
    Script script{c.bytes};
    const KeyPress key = Decode(script);
    EXPECT_EQ(key.Code, c.code) << c.name;
    EXPECT_EQ(key.ScanCode, c.scan) << c.name;
  }
}

TEST(KeyDecoder, ConsumesAWholeSequenceAndNoMore) {
  struct Case {
    std::string bytes;
    std::size_t consumed;
  } cases[] = {
      {"\x1b[1;5Ay", 6}, {"\x1b[99~y", 5}, {"\x1bOPy", 3}, {"\x1b[[Ay", 4}, {"yy", 1}, {"\x1byy", 2},
  };
  for (const Case& c : cases) {
    Script script{c.bytes};
    Decode(script);
    EXPECT_EQ(script.next, c.consumed) << c.bytes.substr(1);
  }
}

TEST(KeyDecoder, EndlessParametersStopWithoutHanging) {
  Script script{"\x1b[" + std::string(1000, '1')};
  const KeyPress key = Decode(script);
  EXPECT_EQ(key.Code, 0);
  EXPECT_EQ(key.ScanCode, 0);
  EXPECT_LT(script.next, 100u);
}

}  // namespace
}  // namespace kelvano
