// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/host_words.h"

#include <algorithm>

#include "installer/command_line.h"
#include "services/stop_words.h"

namespace kelvano::test {

// Without words for the number and cause the sentence is just "error 5"; otherwise the meaning,
// the number and the advice, with the AsItWas advice put before the cause's own.
std::string HostStopReport(Host host, int variant, int number, RunCause cause, bool asItWas) {
  const std::optional<StopWords> words = WordsForCause(static_cast<std::uint16_t>(number), cause, host);
  const std::string sentence = words ? std::string(words->Meaning) + " (error " + std::to_string(number) +
                                           "): " + std::string(asItWas ? AsItWas.Advice : "") +
                                           std::string(words->Advice)
                                     : "error " + std::to_string(number);
  std::string line = ReportLine("KELVANO" + std::to_string(variant), "RB.EXE", sentence);
  line.pop_back();
  return line;
}

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again. from must not be empty, as it would be found at every position.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string HostUsage(Host host, int variant) {
  std::string usage = host == Host::Dos       ? UsageText<Host::Dos>()
                      : host == Host::Windows ? UsageText<Host::Windows>()
                                              : UsageText<Host::Posix>();
  if (variant == 2) usage = Replaced(Replaced(usage, "KELVANO1", "KELVANO2"), "stick 1, button 2", "stick 2, button 1");
  return usage;
}

// Cuts at the column whatever stands there: 85 characters on 80 columns give rows of 80 and 5. An
// empty line gives no row.
std::vector<std::string> Wrapped(const std::string& line, int columns) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < line.size(); at += static_cast<std::size_t>(columns)) {
    std::string row = line.substr(at, static_cast<std::size_t>(columns));
    // On a row of spaces only, find_last_not_of returns npos, and npos + 1 is 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// An empty line gives one empty row here, and a word longer than the screen stays whole in its
// row.
std::vector<std::string> WrappedAtSpaces(const std::string& line, int columns) {
  std::vector<std::string> rows{""};
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string word = line.substr(at, end - at);
    std::string& row = rows.back();
    if (row.empty()) row = word;
    else if (row.size() + 1 + word.size() < static_cast<std::size_t>(columns)) row += " " + word;
    else rows.push_back(word);
    at = end + 1;
  }
  return rows;
}

std::vector<std::string> WrappedBy(Host host, const std::string& line, int columns) {
  return host == Host::Dos ? WrappedAtSpaces(line, columns) : Wrapped(line, columns);
}

bool SwapWrappedLine(std::vector<std::string>& rows, std::pair<int, int>& cursor, const std::string& from,
                     const std::string& to, Host host, int columns) {
  const std::vector<std::string> old = Wrapped(from, columns);
  const std::vector<std::string> now = WrappedBy(host, to, columns);
  // Whole rows are compared, so from must begin at the start of a row.
  const auto at = std::search(rows.begin(), rows.end(), old.begin(), old.end());
  if (at == rows.end()) return false;
  // Kept as a number because the erase below makes the iterator invalid.
  const int row = static_cast<int>(at - rows.begin());
  const std::size_t size = rows.size();
  rows.erase(at, at + static_cast<std::ptrdiff_t>(old.size()));
  rows.insert(rows.begin() + row, now.begin(), now.end());
  // Back to the screen's height: rows pushed past the bottom are dropped, and missing ones are
  // added empty.
  rows.resize(size);
  // Only a cursor below the replaced rows moves. If two rows become one, it goes up by one.
  if (cursor.first >= row + static_cast<int>(old.size()))
    cursor.first += static_cast<int>(now.size()) - static_cast<int>(old.size());
  return true;
}

}  // namespace kelvano::test
