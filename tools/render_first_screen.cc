// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Runs KELVANO1 on an 80x25 pseudo-terminal, waits for its consent
// question, and writes what the screen then shows as an SVG picture (the
// README's). The program is then answered with N, so nothing is patched.
//
//   kelvano_render_first_screen OUTPUT.svg [PROGRAM]

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/installer_run.h"
#include "support/pty_session.h"

namespace {

// One character cell, in SVG user units; 0.6 em is a monospace advance.
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 24;
constexpr int kFontSize = 20;
constexpr int kMargin = 16;

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Each word is placed on its own cell, so the picture keeps the terminal's
// grid whatever the viewer's font and however it treats runs of spaces.
// Rows come as UTF-8, but the installers write only ASCII.
std::string Svg(const std::vector<std::string>& rows, int cols, std::pair<int, int> cursor) {
  const int width = 2 * kMargin + cols * kCellWidth;
  const int height = 2 * kMargin + static_cast<int>(rows.size()) * kCellHeight;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << height << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
      << "<title>KELVANO1's first screen on an 80x25 terminal</title>\n"
      << "<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"#000000\"/>\n"
      << "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, monospace\" "
      << "font-size=\"" << kFontSize << "\" fill=\"#c0c0c0\">\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string& row = rows[r];
    const int baseline = kMargin + static_cast<int>(r) * kCellHeight + kCellHeight * 3 / 4;
    std::size_t col = 0;
    while (col < row.size()) {
      if (row[col] == ' ') {
        ++col;
        continue;
      }
      const std::size_t end = std::min(row.find(' ', col), row.size());
      const std::string_view word = std::string_view(row).substr(col, end - col);
      svg << "<text x=\"" << kMargin + static_cast<int>(col) * kCellWidth << "\" y=\""
          << baseline << "\" textLength=\"" << static_cast<int>(word.size()) * kCellWidth
          << "\" lengthAdjust=\"spacingAndGlyphs\">" << Escaped(word) << "</text>\n";
      col = end;
    }
  }
  svg << "</g>\n";
  // The text cursor, an underline in the cell where the key will be echoed.
  const auto [cursorRow, cursorCol] = cursor;
  svg << "<rect x=\"" << kMargin + cursorCol * kCellWidth << "\" y=\""
      << kMargin + cursorRow * kCellHeight + kCellHeight - 5 << "\" width=\"" << kCellWidth
      << "\" height=\"3\" fill=\"#c0c0c0\"/>\n"
      << "</svg>\n";
  return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: kelvano_render_first_screen OUTPUT.svg [PROGRAM]\n", stderr);
    return 2;
  }
  const std::string output = argv[1];
  try {
    kelvano::test::TempDir folder;  // empty: the first screen doesn't look at files
    kelvano::test::PtyOptions options;
    options.program = argc == 3 ? argv[2] : KELVANO1_PATH;
    options.workdir = folder.path();
    kelvano::test::PtySession session(options);
    if (!WaitForPrompt(session)) {
      std::fprintf(stderr, "kelvano_render_first_screen: no consent question; the screen was:\n%s",
                   session.ScreenText().c_str());
      return 1;
    }
    const std::string svg = Svg(session.Screen(), session.Cols(), session.Cursor());
    session.Type("n");
    const int status = session.WaitExit();
    if (status != 0) {
      std::fprintf(stderr, "kelvano_render_first_screen: the program ended with %d after N\n",
                   status);
      return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << svg;
    out.close();
    if (!out) {
      std::fprintf(stderr, "kelvano_render_first_screen: cannot write %s\n", output.c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelvano_render_first_screen: %s\n", error.what());
    return 1;
  }
  return 0;
}
