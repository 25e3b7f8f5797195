// Any bytes through the scan's pass core, cut into views in several ways, and as RB.EXE
// through the buffered reader and the whole locator: the offsets, the count, the verdict,
// the dots, the end position and the last byte must be the model's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "buffile/buffered_file.h"
#include "patcher/locator.h"
#include "support/scan_model.h"

namespace {

std::string Folder;
std::string Target;  // short enough for a file variable's name
int ConsoleFd = -1;  // stands in for standard output while a scan runs

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "locator and model disagree: %s\n", what);
  std::abort();
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) Mismatch("cannot write the target");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string ConsoleText() {
  std::string text;
  char buffer[4096];
  off_t at = 0;
  for (ssize_t n; (n = pread(ConsoleFd, buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

void RemoveFolder() {
  unlink(Target.c_str());
  unlink((Folder + "/console").c_str());
  rmdir(Folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/kelvano-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) Mismatch("no folder to work in");
  Folder = folder;
  Target = Folder + "/RB.EXE";
  ConsoleFd = open((Folder + "/console").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (ConsoleFd < 0) Mismatch("no console file");
  std::atexit(RemoveFolder);
  return 0;
}

namespace {

// The core over the reader's blocks, over single bytes, and over views of sizes that the
// input picks, so that view edges fall anywhere.
void WalkAsModel(std::span<const std::uint8_t> bytes, const kelvano::test::ScanResult& model) {
  const std::vector<std::vector<std::size_t>> cuttings = {
      {2048}, {1}, {1 + (bytes.empty() ? 0 : bytes[0] % 61u), 1 + (bytes.size() > 1 ? bytes[1] : 0u) * 9u}};
  for (const std::vector<std::size_t>& views : cuttings) {
    if (kelvano::test::CoreScan(bytes, views) != model) Mismatch("core");
  }
}

// Writes the bytes as the target, scans them and compares with the model.
void ScanAsModel(std::span<const std::uint8_t> bytes) {
  const int target = open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (target < 0) Mismatch("cannot create the target");
  WriteAll(target, bytes.data(), bytes.size());
  close(target);

  if (ftruncate(ConsoleFd, 0) != 0 || lseek(ConsoleFd, 0, SEEK_SET) != 0) Mismatch("cannot empty the console file");
  std::fflush(stdout);
  const int standardOutput = dup(STDOUT_FILENO);
  dup2(ConsoleFd, STDOUT_FILENO);
  const bool recognised = kelvano::LocateStickRoutines(Target);
  dup2(standardOutput, STDOUT_FILENO);
  close(standardOutput);

  const kelvano::test::ScanResult model = kelvano::test::ModelScan(bytes);
  WalkAsModel(bytes, model);
  if (recognised != model.recognised) Mismatch("verdict");
  if (kelvano::StickCount != model.count) Mismatch("count");
  if (std::vector<std::int32_t>(kelvano::StickOffsets, kelvano::StickOffsets + kelvano::StickCount) != model.offsets)
    Mismatch("offsets");
  if (kelvano::ScanPos != model.endPos) Mismatch("end position");
  if (!bytes.empty() && kelvano::ScanByte != model.lastByte) Mismatch("last byte");
  const std::string line =
      "  Locating Stick Routines." + std::string(static_cast<std::size_t>(model.dots), '.') + "\r\n";
  if (const std::string shown = ConsoleText(); shown != line) {
    std::fprintf(stderr, "shown    \"%s\"\nexpected \"%s\"\n", shown.c_str(), line.c_str());
    Mismatch("progress line");
  }
}

// Dots come every 1/40 of a file: in one of this size they are more than a block apart,
// so a run without BAh always reaches across a block's edge. Larger only costs time: the
// single-byte walk over it is most of a run's.
constexpr std::size_t LargeSize = 40 * (kelvano::BufBlockSize + 1);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  ScanAsModel(bytes);
  // One input in eight again, repeated to LargeSize.
  if (size >= 2 && data[0] % 8 == 0) {
    std::vector<std::uint8_t> large;
    while (large.size() < LargeSize) large.insert(large.end(), bytes.begin(), bytes.end());
    ScanAsModel(large);
  }
  return 0;
}
