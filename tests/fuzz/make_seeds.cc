// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Writes the fuzzers' seed corpora under the folder given: locator/ gets the scan's tricky
// files, keys/ the key sequences of the terminals we know, alone and run together.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/targets.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The first byte of a keys seed is its mode: 1 reads FFh as a pause.
const std::string KeySequences[] = {
    "y", "\r", "\x7f", "\b", "\x03", "\x1b", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOA",
    "\x1b[1;5A", "\x1b[H", "\x1b[F", "\x1bOH", "\x1b[1~", "\x1b[4~", "\x1b[7~", "\x1b[8~", "\x1b[2~",
    "\x1b[3~", "\x1b[3;2~", "\x1b[5~", "\x1b[6~", "\x1bOP", "\x1bOS", "\x1b[1;2P", "\x1b[11~",
    "\x1b[[A", "\x1b[[E", "\x1b[15~", "\x1b[17~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
    "\x1b[24;5~", "\x1b[99~", "\x1b[1;5Z", "\x1by", "\x1b[1;", "\x1b[1\x01", "\x1b[9999999~",
    "\x1b[" + std::string(40, '1') + "~",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 64;
  }
  const fs::path root = argv[1];
  fs::create_directories(root / "locator");
  fs::create_directories(root / "keys");
  for (const kelvano::test::NamedCase& c : kelvano::test::TrickyCases())
    Write(root / "locator" / c.name, std::string(c.bytes.begin(), c.bytes.end()));

  std::string all;
  int n = 0;
  for (const std::string& keys : KeySequences) {
    Write(root / "keys" / ("key_" + std::to_string(n++)), '\0' + keys);
    all += keys;
  }
  Write(root / "keys" / "all_in_a_row", '\0' + all);
  Write(root / "keys" / "escape_pause_y", "\x01\x1b\xffy");
  Write(root / "keys" / "csi_broken_by_a_pause", "\x01\x1b[1;\xff" "5A");
  return 0;
}
