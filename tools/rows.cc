// Prints, as CMake commands, what the build takes from the rows of patcher/variants.h and
// the outcome table: the list of digits, and for each variant the words and the records of
// its manual page. packaging/CMakeLists.txt runs it when it is configured, so the pages'
// bytes are the tables' own.
//
//   kelvano_rows   (no arguments; writes to standard output)

#include <cstdio>
#include <string>
#include <string_view>

#include "patcher/outcome.h"
#include "patcher/variants.h"
#include "services/closing_lines.h"

// One translation unit with the pure parts of the core that it reads, so that it can be
// built and run while the project is configured, before any library exists.
#include "patcher/outcome.cc"
#include "patcher/target_state.cc"

namespace {

using namespace kelvano;

// How the manual reads the code it writes; bytes without a reading here are shown alone.
struct Reading {
  std::int32_t Delta;
  std::string_view Bytes, Text;
};
constexpr Reading Readings[] = {
    {0x64, "50 B8 00 01 CD 66 58 90", "PUSH AX; MOV AX,0100h; INT 66h; POP AX; NOP"},
    {0xFF, "50 31 C0 CD 66 58 90 90", "PUSH AX; XOR AX,AX; INT 66h; POP AX; NOP; NOP"},
    {0x29B, "0D 31 C0 EB 18 90 90 90 90 90 90 90 90 90", "0D, then XOR AX,AX; JMP SHORT to +2B8; nine NOPs"},
    {0x299, "02 74 03 A0 A5 2B 0A C0 74 15 8B 4E 06 83 E1 03",
     "02, then JZ to +29F; MOV AL,[2BA5h]; OR AL,AL; JZ to +2B8;\nMOV CX,[BP+6]; AND CX,3"},
};

std::string Hex(unsigned value, int digits = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string BytesOf(const PatchRecord& record) {
  std::string bytes;
  for (const std::uint8_t byte : record.Bytes) bytes += (bytes.empty() ? "" : " ") + Hex(byte, 2);
  return bytes;
}

bool InEveryTable(const PatchRecord& record) {
  for (const TableRow& row : Variants) {
    bool found = false;
    for (const PatchRecord& other : row.Table)
      found = found || (other.Delta == record.Delta && BytesOf(other) == BytesOf(record));
    if (!found) return false;
  }
  return true;
}

// ".TP", ".B +OFFSET", the bytes alone on a line, then ".br" and what they are: the form
// that the install check reads back.
std::string Records(const TableRow& row, bool shared) {
  std::string page;
  for (const PatchRecord& record : row.Table) {
    if (InEveryTable(record) != shared) continue;
    const std::string bytes = BytesOf(record);
    page += ".TP\n.B +" + Hex(static_cast<unsigned>(record.Delta)) + "\n" + bytes + "\n";
    for (const Reading& reading : Readings)
      if (reading.Delta == record.Delta && reading.Bytes == bytes) page += ".br\n(" + std::string(reading.Text) + ")\n";
  }
  return page;
}

bool Writes(const TableRow& row, std::size_t at) {
  for (const PatchRecord& record : row.Table)
    if (at >= static_cast<std::size_t>(record.Delta) && at - static_cast<std::size_t>(record.Delta) < record.Bytes.size())
      return true;
  return false;
}

// The bytes that some other variant writes and this one does not, or the other way round.
std::string Leaves(std::size_t own) {
  std::string said;
  for (std::size_t at = 0; at < PatchReach; ++at)
    for (std::size_t other = 0; other < std::size(Variants); ++other) {
      if (other == own || Writes(Variants[own], at) == Writes(Variants[other], at)) continue;
      said += Writes(Variants[own], at)
                  ? ".PP\nThis includes the byte at +" + Hex(static_cast<unsigned>(at)) + ", which KELVANO" +
                        std::to_string(Variants[other].Digit) + " leaves as it was.\n"
                  : ".PP\nThe byte at +" + Hex(static_cast<unsigned>(at)) + " is left as it was.\n";
      break;
    }
  return said;
}

std::string CountWord(std::size_t count) {
  constexpr std::string_view words[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  return count < std::size(words) ? std::string(words[count]) : std::to_string(count);
}

std::string Total(const TableRow& row) {
  std::size_t bytes = 0;
  for (const PatchRecord& record : row.Table) bytes += record.Bytes.size();
  return std::to_string(bytes) + " bytes in " + CountWord(row.Table.size()) + " records";
}

// A line of the program's, quoted as the page quotes it.
std::string Quoted(std::string_view line) {
  std::string roff;
  for (const char c : line) roff += c == '-' ? "\\-" : std::string(1, c);
  return ".RB \\(dq \"" + roff + "\" \\(dq";
}

std::string Said(TargetState state, std::size_t own, std::size_t other) {
  const bool covers = CoversAll(Variants[own].Table, Variants[other].Table);
  return std::string(std::string_view(WithProgramNames(OutcomeOf(state, covers).Said, own, RowBit(other))));
}

// What the program does over each other variant's patch, whole and in part.
std::string OverOthers(std::size_t own) {
  std::string page;
  for (std::size_t other = 0; other < std::size(Variants); ++other) {
    if (other == own) continue;
    const std::string name = "KELVANO" + std::to_string(Variants[other].Digit);
    const Outcome& whole = OutcomeOf(TargetState::OtherWhole, CoversAll(Variants[own].Table, Variants[other].Table));
    if (whole.Action == PatchAction::WriteTable) {
      page += "Over " + name + "'s patch it writes its whole table, which gives the same file as\n"
              "on the unpatched game, and says\n" + Quoted(Said(TargetState::OtherWhole, own, other)) +
              ";\nover part of " + name + "'s patch,\n" + Quoted(Said(TargetState::OtherPartOrMix, own, other)) + ".\n";
    } else {
      page += "A file that carries " + name + "'s patch is left as it was: the program says\n" +
              Quoted(Said(TargetState::OtherWhole, own, other)) + "\nand closes with\n" +
              Quoted(whole.Complete ? CompleteLine : CancelledLine) + ".\n";
    }
  }
  return page;
}

void Set(std::string_view name, int digit, std::string value) {
  while (!value.empty() && value.back() == '\n') value.pop_back();
  std::printf("set(%.*s_%d [=[%s]=])\n", static_cast<int>(name.size()), name.data(), digit, value.c_str());
}

}  // namespace

int main() {
  std::string digits;
  for (const TableRow& row : Variants) digits += (digits.empty() ? "" : ";") + std::to_string(row.Digit);
  std::printf("set(KELVANO_ROW_DIGITS %s)\n", digits.c_str());
  std::printf("set(KELVANO_COMPLETE_LINE [=[%.*s]=])\n", static_cast<int>(CompleteLine.size()), CompleteLine.data());
  std::printf("set(KELVANO_CANCELLED_LINE [=[%.*s]=])\n", static_cast<int>(CancelledLine.size()), CancelledLine.data());
  for (std::size_t own = 0; own < std::size(Variants); ++own) {
    const VariantRow& row = Rows[own];
    // "stick 1, button 2"
    Set("KELVANO_MAN_STICK", row.Digit, std::string(row.UpViewControl.substr(6, 1)));
    Set("KELVANO_MAN_BUTTON", row.Digit, std::string(row.UpViewControl.substr(row.UpViewControl.size() - 1)));
    Set("KELVANO_MAN_OTHER", row.Digit, std::to_string(Variants[own == 0 ? 1 : 0].Digit));
    Set("KELVANO_MAN_TOTAL", row.Digit, Total(Variants[own]));
    Set("KELVANO_MAN_SHARED", row.Digit, Records(Variants[own], true));
    Set("KELVANO_MAN_TAIL", row.Digit, Records(Variants[own], false) + Leaves(own));
    Set("KELVANO_MAN_OTHER_PATCH", row.Digit, OverOthers(own));
    Set("KELVANO_TITLE_CONTROL", row.Digit, std::string(row.TitleLine2));
  }
}
