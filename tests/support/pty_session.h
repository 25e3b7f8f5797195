// SPDX-FileCopyrightText: 2026 Kelvano team
// SPDX-License-Identifier: MIT

// Drives a console program on a pseudo-terminal and reads back what a person
// would see, plus a way to run one with no terminal at all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kelvano::test {

using namespace std::chrono_literals;

struct PtyOptions {
  std::string program;              // path of the executable (no PATH search)
  std::vector<std::string> args;    // extra argv after argv[0]
  std::string workdir;              // child's cwd; empty keeps ours
  int rows = 25, cols = 80;
  // If non-empty, the child's fd 1 goes to this file (created/truncated,
  // opened before the chdir); the terminal stays its controlling tty and
  // fds 0 and 2.
  std::string stdoutFile;
  std::string stderrFile;  // the same for fd 2
  // "NAME=value" entries that replace the inherited ones (TERM=xterm by default).
  std::vector<std::string> environment;
  // Runs in the child after fork, chdir and redirection, before exec. The
  // environment is fixed before fork, so setenv here has no effect.
  std::function<void()> childSetup;
};

// Throws std::runtime_error from the constructor if the child could not be
// set up or exec'd, so a wrong path fails loudly instead of timing out later.
class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Pumps output into the screen until pred() holds or the time is up;
  // returns pred's last value.
  bool WaitUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = 5s);
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds timeout = 5s);

  void Type(std::string_view bytes);
  void Signal(int sig);
  // Output suspended as by the terminal's stop key (tcflow TCOOFF), or resumed.
  void SuspendOutput(bool suspended);
  // Exit status, 1000 + signal number if killed by one, -1 on timeout (the
  // child is then left running until destruction).
  int WaitExit(std::chrono::milliseconds timeout = 10s);
  bool Exited() const { return exited_; }

  std::string Row(int row) const;
  std::vector<std::string> Screen() const;
  std::string ScreenText() const;  // rows joined by '\n', for failure output
  std::pair<int, int> Cursor() const;
  int BellCount() const { return bells_; }
  bool ModeRestored() const;
  const std::string& RawOutput() const { return raw_; }
  pid_t Pid() const { return pid_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }

 private:
  bool Pump(std::chrono::milliseconds wait);
  void Feed(const char* data, size_t len);
  void Reap(bool block);
  static int OnBell(void* user);
  static void OnOutput(const char* s, size_t len, void* user);

  int rows_, cols_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  int bells_ = 0;
  std::string raw_;
  termios initialMode_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

struct PlainRun {
  int status;  // same convention as PtySession::WaitExit; -1 = timed out, killed
  std::string out;
  std::string err;
};

// New session with no controlling terminal; standard output and error go to files that
// are read back once it has ended. stdinBytes come from a file; std::nullopt leaves fd 0
// closed altogether, and the standard descriptors in `closed` are closed too.
PlainRun RunWithoutTerminal(const std::string& program,
                            const std::string& workdir,
                            std::optional<std::string> stdinBytes,
                            std::chrono::milliseconds timeout = 10s,
                            const std::vector<std::string>& args = {},
                            const std::vector<int>& closed = {});

// The words that start `program`: on a cross build, the emulator's first for a program
// built for the target, as no binfmt registration is assumed. The same as one line of a
// shell script (the words hold no spaces).
std::vector<std::string> CommandFor(const std::string& program);
std::string ShellCommandFor(const std::string& program);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace kelvano::test
