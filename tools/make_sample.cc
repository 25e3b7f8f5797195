// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Makes a sample game folder: a synthetic RB.EXE that both installers
// recognise, so a newcomer can watch a real patch without a game at hand.
//
//   kelvano_make_sample [--replace] FOLDER
//
// The file is random filler with no accidental BA 01 02 and the signature
// planted at four offsets, each with room for the patch after the first.
// It is the same bytes on every run and every machine. An existing RB.EXE
// (in any letter case) is never overwritten without --replace, so a real
// game folder given by mistake stays as it was.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "services/dos_names.h"
#include "support/targets.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTargetName = "RB.EXE";
constexpr std::string_view kNoteName = "SAMPLE.TXT";
constexpr std::string_view kNote =
    "This folder was made by kelvano_make_sample for trying KELVANO1 and KELVANO2.\n"
    "RB.EXE here is random filler with the four joystick-routine signatures\n"
    "planted in it: it is not a game and does not run. Patch a copy of it, not\n"
    "this folder, so that the original stays as made.\n";

// The name under which the installer would find the target, if any entry has it.
std::string ExistingTarget(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (kelvano::SameDosName(name, kTargetName)) return name;
  }
  return {};
}

constexpr const char* kUsage = "usage: kelvano_make_sample [--replace] FOLDER\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool replace = false;
  std::string folderArg;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--replace") {
      replace = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg.empty() || arg.front() == '-' || !folderArg.empty()) {
      return Usage();
    } else {
      folderArg = arg;
    }
  }
  if (folderArg.empty()) return Usage();

  try {
    const fs::path folder(folderArg);
    fs::create_directories(folder);
    const std::string existing = ExistingTarget(folder);
    if (!existing.empty() && !(replace && existing == kTargetName)) {
      std::fprintf(stderr, "kelvano_make_sample: %s already holds %s; nothing written\n",
                   folderArg.c_str(), existing.c_str());
      return 1;
    }

    const std::vector<std::int32_t> offsets = kelvano::test::DefaultSignatureOffsets();
    const std::vector<std::uint8_t> bytes = kelvano::test::RecognisedTarget(
        kelvano::test::kDefaultTargetSize, offsets);
    kelvano::test::WriteFile((folder / kTargetName).string(), bytes);
    kelvano::test::WriteFile(
        (folder / kNoteName).string(),
        std::vector<std::uint8_t>(kNote.begin(), kNote.end()));

    std::printf("%s: %zu bytes, joystick routines at", (folder / kTargetName).c_str(),
                bytes.size());
    for (const std::int32_t offset : offsets) std::printf(" %05X", static_cast<unsigned>(offset));
    std::printf("\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelvano_make_sample: %s\n", error.what());
    return 1;
  }
  return 0;
}
