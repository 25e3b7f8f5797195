// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Synthetic RB.EXE stand-ins. Every generator is deterministic for a given
// seed, so a failing case can be rebuilt from its name alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvano::test {

enum class Signatures {
  kAllowed,  // bytes fall as they may; BA 01 02 can occur by chance
  kAvoided,  // no BA 01 02 anywhere, so any match is one a test planted
};

// Uniform bytes, so BAh turns up at its natural rate of 1 in 256.
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed,
                                      Signatures signatures = Signatures::kAllowed);

// Bytes drawn mostly from BA, 01 and 02: dense with near misses, for
// comparing scanners on the awkward paths rather than on plain filler.
std::vector<std::uint8_t> SignatureRichBytes(std::size_t n, std::uint32_t seed);

// A game-sized file; the patch reaches this far past the first signature.
inline constexpr std::size_t kDefaultTargetSize = 200 * 1024;
inline constexpr std::size_t kPatchReach = 0x2A9;

// Four offsets in a kDefaultTargetSize file, the first with at least
// kPatchReach bytes after it before the next signature.
std::vector<std::int32_t> DefaultSignatureOffsets();

// Writes BA 01 02 at each offset and makes sure the scan sees every one of
// them: the byte before a signature is replaced if it is BAh or 01h, since
// either would swallow the signature's BA. Offsets must be ascending,
// non-overlapping and inside `bytes`; throws std::invalid_argument otherwise.
void PlantSignatures(std::vector<std::uint8_t>& bytes, std::span<const std::int32_t> offsets);

// Signature-free filler with the signature planted at `signatureOffsets`;
// with four offsets (the default) the scan recognises the file.
std::vector<std::uint8_t> RecognisedTarget(
    std::size_t size = kDefaultTargetSize,
    std::vector<std::int32_t> signatureOffsets = DefaultSignatureOffsets(),
    std::uint32_t seed = 1);

// `times` copies of BA 01 02 followed by 100 zero bytes.
std::vector<std::uint8_t> RepeatedPattern(int times);

// All three throw std::runtime_error on any I/O failure.
void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& path);

struct NamedCase {
  std::string name;  // unique, usable as a test label
  std::vector<std::uint8_t> bytes;
};

// Inputs that tend to expose scanner faults: back-up traps, signatures and
// traps straddling 2048-byte block edges, sizes near block multiples, files
// ending mid-signature, and match counts around the table capacity.
std::vector<NamedCase> TrickyCases();

}  // namespace kelvano::test
