// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "support/targets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <utility>

#include "support/scan_model.h"

namespace kelvano::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Taking the top byte of each draw keeps the output identical on every
// standard library, unlike std::uniform_int_distribution.
std::uint8_t Draw(std::mt19937& gen) { return static_cast<std::uint8_t>(gen() >> 24); }

bool CompletesSignature(const Bytes& bytes, std::uint8_t next) {
  const std::size_t n = bytes.size();
  return next == kSignature[2] && n >= 2 && bytes[n - 2] == kSignature[0] &&
         bytes[n - 1] == kSignature[1];
}

// Copies `pattern` to `pos` and clears the byte before it, so that the
// pattern, not the filler, decides how the scan walks through it.
void Overlay(Bytes& bytes, std::size_t pos, const Bytes& pattern) {
  if (pos + pattern.size() > bytes.size()) throw std::invalid_argument("pattern past end");
  if (pos > 0) bytes[pos - 1] = 0x00;
  std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
}

Bytes Repeat(std::uint8_t value, std::size_t n) { return Bytes(n, value); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void AddBackupTraps(std::vector<NamedCase>& out) {
  const std::vector<std::pair<std::string, Bytes>> traps = {
      {"ba_ba_01_02", {0xBA, 0xBA, 0x01, 0x02}},
      {"ba_01_ba_01_02", {0xBA, 0x01, 0xBA, 0x01, 0x02}},
      {"ba_ba_ba_01_02", {0xBA, 0xBA, 0xBA, 0x01, 0x02}},
      {"ba_01_ba_ba_01_02", {0xBA, 0x01, 0xBA, 0xBA, 0x01, 0x02}},
      {"ba_01_01_02", {0xBA, 0x01, 0x01, 0x02}},
      {"ba_02_ba_01_02", {0xBA, 0x02, 0xBA, 0x01, 0x02}},
      {"01_02_ba_01_02", {0x01, 0x02, 0xBA, 0x01, 0x02}},
  };
  for (const auto& [name, bytes] : traps) out.push_back({"trap_" + name, bytes});

  // Odd runs of BA end with one that starts a pass, even runs with one that is
  // consumed as a second byte.
  for (std::size_t run = 1; run <= 9; ++run) {
    out.push_back({"ba_run_" + std::to_string(run), Repeat(0xBA, run)});
    out.push_back({"ba_run_" + std::to_string(run) + "_01_02",
                   Concat(Repeat(0xBA, run), {0x01, 0x02})});
  }

  // The same traps straddling each block edge, in signature-free filler.
  std::uint32_t seed = 1000;
  for (std::size_t edge : {2048u, 4096u, 6144u}) {
    for (const auto& [name, pattern] : traps) {
      for (std::size_t start = edge - 4; start <= edge + 1; ++start) {
        Bytes bytes = RandomBytes(8192, seed++, Signatures::kAvoided);
        Overlay(bytes, start, pattern);
        out.push_back({"edge_trap_" + name + "_at_" + std::to_string(start), std::move(bytes)});
      }
    }
  }
}

void AddBlockEdgeSignatures(std::vector<NamedCase>& out) {
  std::uint32_t seed = 2000;
  for (std::int32_t edge : {2048, 4096, 6144}) {
    for (std::int32_t off = edge - 2; off <= edge + 2; ++off) {
      Bytes bytes = RandomBytes(8192, seed++, Signatures::kAvoided);
      const std::int32_t offsets[] = {off};
      PlantSignatures(bytes, offsets);
      out.push_back({"edge_signature_at_" + std::to_string(off), std::move(bytes)});
    }
  }
  out.push_back({"edge_four_straddling",
                 RecognisedTarget(8192, {2047, 4095, 6143, 8189}, seed++)});
  out.push_back({"edge_four_adjacent_across_2048",
                 RecognisedTarget(4096, {2042, 2045, 2048, 2051}, seed++)});
}

void AddSizes(std::vector<NamedCase>& out) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 64; ++n) sizes.push_back(n);
  for (std::size_t n = 101; n <= 5000; n += 97) sizes.push_back(n);
  for (std::size_t edge : {2048u, 4096u, 6144u, 8192u}) {
    for (std::size_t n = edge - 2; n <= edge + 2; ++n) sizes.push_back(n);
  }
  for (std::size_t n : {1520u, 1521u, 1559u, 1560u, 5000u}) sizes.push_back(n);  // 1521: dots reach 39
  for (std::size_t n : sizes) {
    const auto seed = static_cast<std::uint32_t>(3000 + n);
    out.push_back({"size_" + std::to_string(n) + "_random", RandomBytes(n, seed)});
    out.push_back({"size_" + std::to_string(n) + "_rich", SignatureRichBytes(n, seed)});
  }
}

void AddEndings(std::vector<NamedCase>& out) {
  const std::vector<std::pair<std::string, Bytes>> endings = {
      {"ba", {0xBA}},
      {"ba_01", {0xBA, 0x01}},
      {"ba_01_02", {0xBA, 0x01, 0x02}},
      {"ba_ba", {0xBA, 0xBA}},
      {"ba_01_ba", {0xBA, 0x01, 0xBA}},
      {"ba_01_ba_01", {0xBA, 0x01, 0xBA, 0x01}},
  };
  std::uint32_t seed = 4000;
  for (std::size_t size : {1u, 2u, 3u, 4u, 6u, 100u, 2047u, 2048u, 2049u, 2050u, 4096u, 4098u}) {
    for (const auto& [name, tail] : endings) {
      if (tail.size() > size) continue;
      Bytes bytes = RandomBytes(size, seed++, Signatures::kAvoided);
      Overlay(bytes, size - tail.size(), tail);
      out.push_back({"ends_" + name + "_size_" + std::to_string(size), std::move(bytes)});
    }
  }
}

void AddMatchCounts(std::vector<NamedCase>& out) {
  for (int times : {1, 3, 4, 5, 100, 101, 102, 150}) {
    out.push_back({"repeated_" + std::to_string(times), RepeatedPattern(times)});
  }
  Bytes packed;
  for (int i = 0; i < 150; ++i) packed.insert(packed.end(), std::begin(kSignature), std::end(kSignature));
  out.push_back({"packed_150", std::move(packed)});
  out.push_back({"recognised_default", RecognisedTarget()});
}

}  // namespace

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed, Signatures signatures) {
  std::mt19937 gen(seed);
  Bytes bytes;
  bytes.reserve(n);
  while (bytes.size() < n) {
    std::uint8_t b = Draw(gen);
    while (signatures == Signatures::kAvoided && CompletesSignature(bytes, b)) b = Draw(gen);
    bytes.push_back(b);
  }
  return bytes;
}

std::vector<std::uint8_t> SignatureRichBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes bytes;
  bytes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = gen() % 20;
    bytes.push_back(r < 8 ? 0xBA : r < 13 ? 0x01 : r < 18 ? 0x02 : 0x00);
  }
  return bytes;
}

std::vector<std::int32_t> DefaultSignatureOffsets() { return {0x0A3F1, 0x0D72C, 0x19E08, 0x2B5A7}; }

void PlantSignatures(std::vector<std::uint8_t>& bytes, std::span<const std::int32_t> offsets) {
  std::int64_t nextFree = 0;
  for (std::int32_t off : offsets) {
    if (off < nextFree) throw std::invalid_argument("signature offsets overlap or descend");
    if (static_cast<std::uint64_t>(off) + 3 > bytes.size()) {
      throw std::invalid_argument("signature offset past end");
    }
    nextFree = static_cast<std::int64_t>(off) + 3;
  }
  for (std::int32_t off : offsets) {
    const auto pos = static_cast<std::size_t>(off);
    // 0x00 cannot take part in a signature, so the swap adds none by accident.
    if (pos > 0 && (bytes[pos - 1] == kSignature[0] || bytes[pos - 1] == kSignature[1])) {
      bytes[pos - 1] = 0x00;
    }
    std::copy(std::begin(kSignature), std::end(kSignature),
              bytes.begin() + static_cast<std::ptrdiff_t>(pos));
  }
}

std::vector<std::uint8_t> RecognisedTarget(std::size_t size, std::vector<std::int32_t> signatureOffsets,
                                           std::uint32_t seed) {
  Bytes bytes = RandomBytes(size, seed, Signatures::kAvoided);
  PlantSignatures(bytes, signatureOffsets);
  return bytes;
}

std::vector<std::uint8_t> RepeatedPattern(int times) {
  Bytes bytes;
  for (int i = 0; i < times; ++i) {
    bytes.insert(bytes.end(), std::begin(kSignature), std::end(kSignature));
    bytes.insert(bytes.end(), 100, 0x00);
  }
  return bytes;
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<NamedCase> TrickyCases() {
  std::vector<NamedCase> cases;
  AddBackupTraps(cases);
  AddBlockEdgeSignatures(cases);
  AddSizes(cases);
  AddEndings(cases);
  AddMatchCounts(cases);
  return cases;
}

}  // namespace kelvano::test
