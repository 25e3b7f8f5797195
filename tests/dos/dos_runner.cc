// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

#include "dos/dos_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "services/screen.h"
#include "support/targets.h"

namespace kelvano::test {

const DosRunner& DosBox() {
  static const DosRunner runner{"DOSBox", KELVANO_DOSBOX_RUN, "T:"};
  return runner;
}
const DosRunner& DosBoxFloppyImage() {
  static const DosRunner runner{"DOSBoxFloppyImage", KELVANO_DOSBOX_IMAGE_RUN, "T:", "DOSBOX_IMAGE=floppy"};
  return runner;
}
const DosRunner& DosBoxDiskImage() {
  static const DosRunner runner{"DOSBoxDiskImage", KELVANO_DOSBOX_IMAGE_RUN, "T:", "DOSBOX_IMAGE=hdd"};
  return runner;
}
const DosRunner& FreeDos() {
  static const DosRunner runner{"FreeDOS", KELVANO_FREEDOS_RUN, "A:"};
  return runner;
}

namespace {

const std::string DosBuild = KELVANO_DOS_BUILD;
const std::string FreeDosImage = KELVANO_FREEDOS_IMAGE;

bool Found(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SCRDUMP's file: 25 rows of code page 437 bytes, then "cursor ROW COLUMN".
void ReadDump(const std::string& path, Seen& seen) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  for (int row = 0; row < 25 && std::getline(in, line); ++row) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string shown;
    for (const char c : line) shown += Cp437Glyph(static_cast<unsigned char>(c));
    shown.erase(shown.find_last_not_of(' ') + 1);
    seen.screen.push_back(shown);
  }
  std::string word;
  in >> word >> seen.cursor.first >> seen.cursor.second;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The batch: into the game's folder, the program run as often as asked (the keys put in
// the keyboard buffer again before each further run: the program discards what it leaves
// unread), then what follows.
std::string DosCommand(const DosRunner& runner, const HostRun& run, const DosExtras& extras,
                       const std::string& stackLog) {
  std::string folder = run.inFolder;
  std::replace(folder.begin(), folder.end(), '/', '\\');
  std::string command = folder.empty() ? "" : "CD " + folder + "\n";
  if (!extras.before.empty()) command += extras.before + "\n";
  for (int i = 0; i < run.runs; ++i) {
    if (i > 0) command += "\n" + runner.tools + "\\STUFKEYS " + run.keys + "\n";
    const std::string program = "KELVANO" + std::to_string(run.variant);
    // A launcher and the stack measure take the program by its full name.
    std::string started = runner.tools + "\\" + program + ".COM";
    if (!stackLog.empty()) started = runner.tools + "\\STACKLOW.COM " + stackLog + " " + started;
    if (!extras.launcher.empty()) command += runner.tools + "\\" + extras.launcher + " " + started;
    else if (!stackLog.empty()) command += started;
    else command += (extras.fromPath ? "" : runner.tools + "\\") + program;
    command += (run.arguments.empty() ? "" : " ") + run.arguments + (run.redirect ? " > ERR.TXT" : "");
    if (!extras.afterEach.empty()) command += "\n" + extras.afterEach;
  }
  return extras.after.empty() ? command : command + "\n" + extras.after;
}

// With KELVANO_DOS_STACK_LOG (a file on this machine) set, each run starts through
// STACKLOW, and its lines (the stack bytes, the command) go there after the test's name.
// DOSBox's tools drive is a folder here; FreeDOS hands back what is left in A:\OUT. A name
// of the run's own keeps runs at the same time apart. A run as another user, who may not
// write the tools folder, and one that DOS finds on the PATH go unmeasured.
struct StackLog {
  std::string dos;   // the file STACKLOW writes; empty: no measure
  std::string here;  // the same file on this machine after the run
};

StackLog StackLogOf(const DosRunner& runner, const std::string& tools, const HostRun& run, bool fromPath,
                    bool unprivileged) {
  static unsigned runs = 0;
  if (std::getenv("KELVANO_DOS_STACK_LOG") == nullptr || fromPath || unprivileged) return {};
  char name[16];
  std::snprintf(name, sizeof name, "%08X.STK", static_cast<unsigned>(getpid()) * 64u + runs++ % 64);
  if (&runner == &FreeDos()) return {"A:\\OUT\\" + std::string(name), run.folder + "/" + name};
  return {runner.tools + "\\" + name, tools + "/" + name};
}

void KeepStackFigures(const StackLog& log) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string lines = Slurp(log.here);
  std::ofstream(std::getenv("KELVANO_DOS_STACK_LOG"), std::ios::app)
      << (test ? std::string(test->test_suite_name()) + "." + test->name() : "?") << ": "
      << (lines.empty() ? "no figure\n" : lines);
  std::filesystem::remove(log.here);
}

}  // namespace

// CI sets KELVANO_REQUIRE_FREEDOS, and then a missing piece fails the test instead of
// skipping it.
std::string Missing(const DosRunner& runner) {
  if (&runner == &DosBox()) return "";
  const bool freeDos = &runner == &FreeDos();
  if (freeDos && !std::filesystem::is_regular_file(FreeDosImage)) return "no FreeDOS boot image at " + FreeDosImage;
  for (const char* program : {freeDos ? "qemu-system-i386" : "dosbox", "mcopy", "mkfs.fat", "perl"})
    if (!Found(program)) return std::string(program) + " is not installed";
  return "";
}

DosSeen RunDos(const DosRunner& runner, const HostRun& run, const DosExtras& extras) {
  const std::string& folder = run.folder;
  // DOSBox meets a file of a folder that it may not write as DOS meets the read-only
  // attribute; the runners with a disk image set the attribute themselves.
  const bool unprivileged = run.nobody != nullptr && &runner == &DosBox();
  // On FreeDOS a single run's keys are typed on QEMU's keyboard when the prompt shows, as a
  // user presses them; DOSBox, and a second run, find them waiting in the BIOS buffer.
  const bool typed = &runner == &FreeDos() && run.runs == 1 && extras.environment.empty() && !run.keys.empty();
  const std::string environment = typed ? "FREEDOS_TYPE=" + Quoted("(Y/N)?|" + run.keys) : extras.environment;
  DosSeen seen;
  const std::string tools = extras.tools.empty() ? DosBuild : extras.tools;
  const StackLog stackLog = StackLogOf(runner, tools, run, extras.fromPath, unprivileged);
  const std::string command = (unprivileged ? run.nobody->Prefix() : "") + "env " + runner.settings + " " +
                              environment + " FREEDOS_IMAGE=" + Quoted(FreeDosImage) + " " + Quoted(runner.script) +
                              " " + Quoted(tools) + " " + Quoted(folder) + " " +
                              Quoted(DosCommand(runner, run, extras, stackLog.dos)) + " " + (typed ? "" : run.keys);
  if (const int status = std::system(command.c_str()); status != 0) {
    // The runners' own logs say what the emulator saw, for a failure that comes but rarely.
    ADD_FAILURE() << "no result from " << runner.name << " (status " << status << "): " << command << "\n"
                  << Slurp(folder + "/../freedos.log") << Slurp(folder + "/../dosbox.log");
    return seen;
  }
  std::ifstream(folder + "/STATUS.TXT") >> seen.status;
  ReadDump(folder + "/SCREEN.TXT", seen);
  if (run.redirect) seen.standardOutput = Slurp(folder + "/ERR.TXT");
  seen.ended = Slurp(folder + "/ENDED.TXT");
  std::ifstream typedScreens(folder + "/TYPED.TXT", std::ios::binary);
  for (std::string row; std::getline(typedScreens, row);) {
    row.erase(row.find_last_not_of(" \r") + 1);
    seen.typed.push_back(row);
  }
  for (const char* made : {"STATUS.TXT", "SCREEN.TXT", "ENDED.TXT", "RUN.BAT", "ERR.TXT", "TYPED.TXT"})
    std::filesystem::remove(folder + "/" + made);
  if (!stackLog.dos.empty()) KeepStackFigures(stackLog);
  seen.target = TargetIn(folder + "/" + run.inFolder);
  return seen;
}

// The screen is the PC's own, read back after the batch: the screen at the prompt is not
// seen, and nothing is redrawn.
OtherHost DosHost(const DosRunner& runner) {
  return {runner.name, Host::Dos, false, true, [&runner] { return Missing(runner); },
          [&runner](const HostRun& run) -> Seen { return RunDos(runner, run); }};
}

}  // namespace kelvano::test
