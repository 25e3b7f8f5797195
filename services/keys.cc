// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "services/keys.h"

#include <string>

namespace kelvano {

namespace {

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t TerminalBackspace = 0x7F;  // what most terminals send for the key
constexpr std::uint8_t PcBackspace = 0x08;
constexpr int LongestSequence = 32;  // a longer run is no key of ours; stop consuming it
constexpr KeyPress Unknown = {0, 0};

// The final letters of CSI and SS3 key sequences, any modifier parameters aside.
std::uint8_t ScanOfLetter(int letter) {
  switch (letter) {
    case 'A': return 0x48;  // up
    case 'B': return 0x50;  // down
    case 'C': return 0x4D;  // right
    case 'D': return 0x4B;  // left
    case 'H': return 0x47;  // home
    case 'F': return 0x4F;  // end
    case 'P': return 0x3B;  // F1
    case 'Q': return 0x3C;  // F2
    case 'R': return 0x3D;  // F3
    case 'S': return 0x3E;  // F4
    default: return 0;
  }
}

// ESC [ n ~ and ESC [ n ; m ~, by n.
std::uint8_t ScanOfTilde(int number) {
  switch (number) {
    case 1: case 7: return 0x47;  // home
    case 4: case 8: return 0x4F;  // end
    case 2: return 0x52;          // insert
    case 3: return 0x53;          // delete
    case 5: return 0x49;          // page up
    case 6: return 0x51;          // page down
    case 11: return 0x3B;         // F1 to F4, older form
    case 12: return 0x3C;
    case 13: return 0x3D;
    case 14: return 0x3E;
    case 15: return 0x3F;         // F5
    case 17: return 0x40;
    case 18: return 0x41;
    case 19: return 0x42;
    case 20: return 0x43;
    case 21: return 0x44;         // F10
    case 23: return 0x85;         // F11
    case 24: return 0x86;         // F12
    default: return 0;
  }
}

KeyPress Extended(std::uint8_t scanCode) { return {0, scanCode}; }

int FirstNumber(const std::string& parameters) {
  int number = 0;
  for (const char c : parameters) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > 999) return 0;
  }
  return number;
}

// Reads parameter and intermediate bytes up to the final byte; negative when the sequence
// breaks off or runs too long.
int ReadUpToFinal(const NextByte& next, std::string& parameters) {
  for (int taken = 0; taken < LongestSequence; ++taken) {
    const int byte = next(EscapeWaitMs);
    if (byte < 0x20 || byte > 0x7E) return -1;
    if (byte >= 0x40) return byte;
    parameters += static_cast<char>(byte);
  }
  return -1;
}

KeyPress DecodeLinuxFunctionKey(const NextByte& next) {
  const int letter = next(EscapeWaitMs);  // ESC [ [ A to E: F1 to F5
  if (letter >= 'A' && letter <= 'E') return Extended(static_cast<std::uint8_t>(0x3B + letter - 'A'));
  return Unknown;
}

KeyPress DecodeCsi(const NextByte& next) {
  std::string parameters;
  const int final = ReadUpToFinal(next, parameters);
  if (final == '[' && parameters.empty()) return DecodeLinuxFunctionKey(next);
  if (final == '~') return Extended(ScanOfTilde(FirstNumber(parameters)));
  if (final < 0) return Unknown;
  return Extended(ScanOfLetter(final));
}

KeyPress DecodeSs3(const NextByte& next) {
  std::string parameters;
  const int final = ReadUpToFinal(next, parameters);
  if (final < 0) return Unknown;
  return Extended(ScanOfLetter(final));
}

}  // namespace

KeyPress DecodeKey(std::uint8_t first, const NextByte& next) {
  if (first == TerminalBackspace) return {PcBackspace, 0};
  if (first != Esc) return {first, 0};
  const int second = next(EscapeWaitMs);
  if (second < 0) return {Esc, 0};
  if (second == '[') return DecodeCsi(next);
  if (second == 'O') return DecodeSs3(next);
  return Unknown;  // an Alt combination, or nothing we know: consumed with the Esc
}

}  // namespace kelvano
