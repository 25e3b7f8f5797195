// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// The DOS programs in DOSBox and on FreeDOS (a real DOS kernel, in QEMU): a batch that
// runs them on a drive made of a folder, then the screen, the status and the folder.
#pragma once

#include <string>

#include "support/host_run.h"

namespace kelvano::test {

// One way to run a DOS batch; the script is the only part that knows which.
struct DosRunner {
  std::string name;
  std::string script;  // SCRIPT TOOLS FOLDER COMMAND [KEY...], leaving STATUS.TXT and SCREEN.TXT
  std::string tools;   // the drive that holds the .COM programs
  std::string settings = "";  // for the script, as "NAME=value ..."
};
// Functions, so that a table made before main finds them made.
const DosRunner& DosBox();
// DOSBox with the game on a disk image that its own image driver reads: a floppy, a hard disk.
const DosRunner& DosBoxFloppyImage();
const DosRunner& DosBoxDiskImage();
const DosRunner& FreeDos();

// Why the runner cannot run here; empty when it can.
std::string Missing(const DosRunner& runner);

// What only a batch can add to a run.
struct DosExtras {
  std::string environment = "";  // for the runner, as "NAME='value' ..."
  std::string after = "";        // a batch line after the program's last run
  std::string before = "";       // batch lines before its first run
  std::string afterEach = "";    // batch lines after each of its runs
  std::string tools = "";        // the folder of .COM programs for the tools drive; "": the DOS build
  bool fromPath = false;         // the program named bare, for DOS to find on the PATH
  std::string launcher = "";     // a tool on the tools drive that starts the program, by its full name
};

struct DosSeen : Seen {
  std::string ended;                // FreeDOS: what waited for DOS after the batch
  std::vector<std::string> typed;   // FreeDOS: the screen right after typed keys, 25 rows a time
};

DosSeen RunDos(const DosRunner& runner, const HostRun& run, const DosExtras& extras = {});

OtherHost DosHost(const DosRunner& runner);

}  // namespace kelvano::test
